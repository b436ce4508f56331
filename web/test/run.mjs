// run.mjs - the page's tests in Debian's headless Chromium: opening by the
// file input, by ?src= and by a drop, the table, selection by mouse and
// keys, the details, the notices, saving and dragging out (the bytes then
// checked by the native `vcal check`), a large document, offline use, and
// every corpus file read by the WebAssembly engine against the native one.
//   node web/test/run.mjs --site build/web/site --native build/web-native/vcal-web-json
//        --vcal PATH/vcal [--corpus DIR] [--only ID-PREFIX]
// Prints one line per test and closes with "N passed, N failed".
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { isDeepStrictEqual } from "node:util";
import { launch } from "./browser.mjs";
import { serve } from "../tools/serve.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
const ROOT = resolve(HERE, "../..");
const options = { corpus: join(ROOT, "../shared/corpus"), only: "" };
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].slice(2)] = process.argv[i + 1];
for (const need of ["site", "native", "vcal"]) {
  if (!options[need]) {
    console.error(`run.mjs: --${need} is needed`);
    process.exit(2);
  }
}
const FIXTURES = { "/fixtures/": join(ROOT, "tests/data"), "/web-fixtures/": join(HERE, "fixtures") };
const SAMPLE = join(ROOT, "tests/data/sample.vcs");
const ENGINE_EPOCH_MS = 662688000 * 1000;
const LOAD_TIMEOUT = 60000;

// ------------------------------------------------------------ harness

const tests = [];
function test(id, body) {
  tests.push({ id, body });
}
function check(condition, message) {
  if (!condition) throw new Error(message);
}
function same(actual, expected, what) {
  if (!isDeepStrictEqual(actual, expected)) {
    throw new Error(`${what}: got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
  }
}

// ------------------------------------------------------------ native side

function native(file, ...args) {
  const out = execFileSync(options.native, [...args, file], { maxBuffer: 1 << 30 });
  return JSON.parse(out.toString("utf8"));
}

// `vcal check FILE` (it reads the file as it stands): 0 and no error line
// for a clean file.
function vcalCheck(file) {
  const run = spawnSync(options.vcal, ["check", file], { encoding: "utf8" });
  return { status: run.status, output: `${run.stdout}${run.stderr}` };
}

// Whether `vcal list` repairs by default and reads as it stands with
// --strict (older tools only read strictly).
let listRepairs = null;
function vcalListRepairs() {
  if (listRepairs === null) {
    const help = spawnSync(options.vcal, ["list", "--help"], { encoding: "utf8" });
    listRepairs = /--strict/.test(`${help.stdout}${help.stderr}`);
  }
  return listRepairs;
}

function vcalList(file, strict = false) {
  const args = ["list", "--json", "--tz", "UTC", ...(strict && vcalListRepairs() ? ["--strict"] : []), file];
  const run = spawnSync(options.vcal, args, { encoding: "utf8", maxBuffer: 1 << 30 });
  // A file the strict parse keeps nothing of gives no JSON, only the reason.
  if (run.stdout.trim() === "") return { items: [] };
  const listed = JSON.parse(run.stdout);
  // One object per file, or (older tools) the items at the top.
  return { items: listed.items ?? (listed.files ?? []).flatMap((f) => f.items ?? []) };
}

// ------------------------------------------------------------ page side

let browser;
let site;
const outside = []; // requests that left this machine's server

async function newPage(query = "") {
  let page;
  try {
    page = await browser.newPage();
  } catch (error) {
    // Chromium now and then refuses a target while one just closed is
    // still being torn down; the second request is served.
    if (!/Session with given id not found/.test(error.message)) throw error;
    await new Promise((resolve) => setTimeout(resolve, 200));
    page = await browser.newPage();
  }
  await page.setViewport({ width: 1100, height: 640 });
  page.on("pageerror", (error) => outside.push(`page error: ${error.message}`));
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith(site) && !url.startsWith("blob:") && !url.startsWith("data:")) outside.push(url);
  });
  await page.goto(`${site}${query}`);
  await page.waitForFunction(() => document.body.dataset.state !== undefined, { timeout: LOAD_TIMEOUT });
  await page.evaluate(() => window.vcalPage.started);
  return page;
}

async function loaded(page) {
  await page.waitForFunction(
    () => ["loaded", "failed"].includes(document.body.dataset.state), { timeout: LOAD_TIMEOUT },
  );
  return page.evaluate(() => document.body.dataset.state);
}

// Rows in the DOM: [{ index, title, selected }]
function drawnRows(page) {
  return page.$$eval("#rows .row", (rows) => rows.map((row) => ({
    index: Number(row.dataset.index),
    title: row.querySelector(".title").textContent,
    icon: row.querySelector(".icon").getAttribute("src"),
    selected: row.classList.contains("selected"),
  })));
}

function selection(page) {
  return page.evaluate(() => window.vcalPage.selectedIds());
}

async function clickRow(page, index, modifier = null) {
  const row = await page.$(`#rows .row[data-index="${index}"]`);
  check(row !== null, `row ${index} is not drawn`);
  if (modifier) await page.keyboard.down(modifier);
  await row.click();
  if (modifier) await page.keyboard.up(modifier);
}

async function details(page) {
  return page.evaluate(() => {
    const fields = {};
    const dl = [...document.querySelectorAll("#details-fields > *")];
    for (let i = 0; i + 1 < dl.length; i += 2) fields[dl[i].textContent] = dl[i + 1].textContent;
    return {
      title: document.getElementById("details-title").textContent,
      count: document.getElementById("details-count").textContent,
      description: document.getElementById("details-description").textContent,
      fields,
    };
  });
}

// Clears the page's state, so that loaded() waits for the load an action
// starts and not the one before.
function expectLoad(page) {
  return page.evaluate(() => { document.body.dataset.state = "expecting"; });
}

async function openByInput(page, file) {
  await expectLoad(page);
  const input = await page.$("#file");
  await input.uploadFile(file);
  return loaded(page);
}

async function untickRepair(page) {
  await expectLoad(page);
  await page.click("#repair");
  return loaded(page);
}

// Saves with the button into a fresh folder; resolves to the file's path.
async function saveWith(page, button) {
  const folder = mkdtempSync(join(tmpdir(), "vcal-download-"));
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: folder, eventsEnabled: true });
  const done = new Promise((resolveDone, rejectDone) => {
    session.on("Browser.downloadProgress", (event) => {
      if (event.state === "completed") resolveDone();
      if (event.state === "canceled") rejectDone(new Error("download canceled"));
    });
  });
  await page.click(button);
  await Promise.race([done, new Promise((_, fail) => setTimeout(() => fail(new Error("no download")), 20000))]);
  const files = readdirSync(folder).filter((name) => !name.endsWith(".crdownload"));
  check(files.length === 1, `one file downloaded, found ${files}`);
  return join(folder, files[0]);
}

// The engine in the page, called directly through vcal.js.
function pageOpen(page, bytes, settings) {
  return page.evaluate(async (data, openSettings) => {
    const doc = await window.vcalPage.state.engine.open(Uint8Array.from(data), openSettings);
    delete doc.timing;
    return doc;
  }, [...bytes], settings);
}

// A calendar of count events "Item number N".
function largeCalendar(count) {
  const lines = ["BEGIN:VCALENDAR", "VERSION:1.0"];
  for (let i = 0; i < count; i++) {
    const day = String(1 + (i % 28)).padStart(2, "0");
    lines.push("BEGIN:VEVENT", `DTSTART:202401${day}T090000Z`, `DTEND:202401${day}T100000Z`,
      `SUMMARY:Item number ${i}`, "END:VEVENT");
  }
  lines.push("END:VCALENDAR", "");
  return lines.join("\r\n");
}

// ------------------------------------------------------------ tests

const sampleDoc = () => native(SAMPLE, "--offset", "0");

test("open-file-input", async () => {
  const page = await newPage();
  same(await openByInput(page, SAMPLE), "loaded", "state");
  const expected = sampleDoc().items;
  const count = await page.evaluate(() => window.vcalPage.state.items.length);
  same(count, expected.length, "item count");
  const rows = await drawnRows(page);
  same(rows.map((r) => r.title), expected.map((i) => i.title), "row titles");
  same(rows.map((r) => r.icon), expected.map((i) => `icons/slot-${i.icon}.png`), "row icons");
  same(await page.$eval("#name", (e) => e.textContent), "sample.vcs", "name shown");
  same((await details(page)).title, expected[0].summary, "first row's details");
  await page.close();
});

test("open-src", async () => {
  const page = await newPage("?src=/fixtures/tools/items.vcs");
  same(await loaded(page), "loaded", "state");
  const expected = native(join(ROOT, "tests/data/tools/items.vcs"), "--offset", "0").items;
  const rows = await drawnRows(page);
  same(rows.length, expected.length, "rows drawn");
  same(rows.map((r) => r.title), expected.map((i) => i.title), "row titles");
  await page.close();
});

test("open-src-other-site-refused", async () => {
  const page = await newPage("?src=http://calendar.invalid/x.vcs");
  same(await loaded(page), "failed", "state");
  const status = await page.$eval("#status", (e) => e.textContent);
  check(status.includes("Only documents of this site"), `status says why: ${status}`);
  await page.close();
});

test("open-src-missing", async () => {
  const page = await newPage("?src=/fixtures/none.vcs");
  same(await loaded(page), "failed", "state");
  check((await page.$eval("#status", (e) => e.textContent)).includes("404"), "status names the 404");
  await page.close();
});

test("open-drop", async () => {
  const page = await newPage();
  const text = readFileSync(join(ROOT, "tests/data/drag/three-events.vcs"), "latin1");
  await page.evaluate((content) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([content], "dropped.vcs", { type: "text/x-vcalendar" }));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, text);
  same(await loaded(page), "loaded", "state");
  const expected = native(join(ROOT, "tests/data/drag/three-events.vcs"), "--offset", "0").items;
  same((await drawnRows(page)).map((r) => r.title), expected.map((i) => i.title), "row titles");
  same(await page.$eval("#name", (e) => e.textContent), "dropped.vcs", "name shown");
  await page.close();
});

test("second-document-while-the-first-loads", async () => {
  const page = await newPage();
  const big = Buffer.from(largeCalendar(20000));
  const small = readFileSync(SAMPLE);
  await page.evaluate(async (first, second) => {
    const pending = window.vcalPage.openBytes(Uint8Array.from(first), "first.vcs");
    await window.vcalPage.openBytes(Uint8Array.from(second), "second.vcs");
    await pending;
  }, [...big], [...small]);
  same(await page.$eval("#name", (e) => e.textContent), "second.vcs", "the later document is shown");
  same((await drawnRows(page)).map((r) => r.title), sampleDoc().items.map((i) => i.title), "its rows only");
  same(await page.evaluate(() => window.vcalPage.state.items.length), sampleDoc().items.length, "its items only");
  await page.close();
});

test("select-click-ctrl-shift", async () => {
  const page = await newPage("?src=/fixtures/sample.vcs");
  await loaded(page);
  const items = sampleDoc().items;
  await clickRow(page, 2);
  same(await selection(page), [2], "click selects one row");
  same((await details(page)).title, items[2].summary, "details follow the click");
  await clickRow(page, 4, "Control");
  same(await selection(page), [2, 4], "Ctrl+click adds a row");
  same((await details(page)).count, `2 of ${items.length} items selected`, "count shown");
  await clickRow(page, 7, "Shift");
  same(await selection(page), [4, 5, 6, 7], "Shift+click selects from the anchor");
  await clickRow(page, 5, "Control");
  same(await selection(page), [4, 6, 7], "Ctrl+click on a selected row takes it out");
  const drawn = (await drawnRows(page)).filter((r) => r.selected).map((r) => r.index);
  same(drawn, [4, 6, 7], "selected rows drawn as selected");
  await clickRow(page, 1, "Shift");
  same(await selection(page), [1, 2, 3, 4, 5], "Shift+click runs from the last Ctrl+click");
  await page.close();
});

test("select-keys-and-all", async () => {
  const page = await newPage("?src=/fixtures/sample.vcs");
  await loaded(page);
  const count = sampleDoc().items.length;
  await clickRow(page, 1);
  await page.keyboard.press("ArrowDown");
  same(await selection(page), [2], "arrow down moves the selection");
  await page.keyboard.down("Shift");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.up("Shift");
  same(await selection(page), [2, 3, 4], "Shift+arrows extend it");
  await page.keyboard.press("ArrowUp");
  same(await selection(page), [3], "arrow up without Shift selects one");
  await page.keyboard.press("End");
  same(await selection(page), [count - 1], "End goes to the last row");
  await page.keyboard.press("ArrowDown");
  same(await selection(page), [count - 1], "no row past the last");
  await page.click("#select-all");
  same((await selection(page)).length, count, "Select All");
  await page.keyboard.press("Home");
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  same((await selection(page)).length, count, "Ctrl+A");
  await page.close();
});

test("details-fields", async () => {
  const page = await newPage("?src=/fixtures/sample.vcs");
  await loaded(page);
  const items = sampleDoc().items;
  const index = items.findIndex((i) => i.icon === 0 && i.location !== undefined && i.description !== undefined);
  check(index >= 0, "sample has an appointment with location and description");
  await clickRow(page, index === 0 ? 1 : 0);
  await clickRow(page, index);
  const shown = await details(page);
  same(shown.title, items[index].summary, "title");
  same(shown.fields.Location, items[index].location, "location");
  same(shown.description, items[index].description, "description");
  const start = await page.evaluate((ms) => new Intl.DateTimeFormat(undefined, {
    weekday: "short", year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit",
  }).format(ms), items[index].start);
  same(shown.fields.Start, start, "start in the reader's zone");
  await page.close();
});

// The viewer's layouts of times, by kind and category: [id, item title,
// labels shown, labels not shown, whether the start shows a time].
const LAYOUTS = [
  ["appointment", "Customer visit: Lindqvist AB", ["Start", "End"], ["Date", "Due"], true],
  ["holiday", "Good Friday", ["Start", "End"], ["Date", "Due"], false],
  ["away", "Trade fair in Hannover", ["Date"], ["Start", "End"], false],
  ["to-do", "Send the quarterly report", ["Due"], ["End", "Date"], true],
];

test("details-layouts", async () => {
  const page = await newPage("?src=/fixtures/sample.vcs");
  await loaded(page);
  const items = sampleDoc().items;
  const problems = [];
  for (const [id, title, shown, absent, timed] of LAYOUTS) {
    const index = items.findIndex((i) => i.title === title);
    check(index >= 0, `${id}: sample has "${title}"`);
    await clickRow(page, index);
    const { fields } = await details(page);
    for (const label of shown) if (!(label in fields)) problems.push(`${id}: no ${label} (${JSON.stringify(fields)})`);
    for (const label of absent) if (label in fields) problems.push(`${id}: ${label} shown`);
    const start = fields.Start ?? fields.Date ?? fields.Due ?? "";
    if (/\d:\d\d/.test(start) !== timed) problems.push(`${id}: start "${start}" ${timed ? "without" : "with"} a time`);
  }
  check(problems.length === 0, problems.join("; "));
  await page.close();
});

test("utf8-texts", async () => {
  const page = await newPage("?src=/web-fixtures/utf8.vcs");
  same(await loaded(page), "loaded", "state");
  const rows = await drawnRows(page);
  same(rows.map((r) => r.title), ["Café in Zürich – 日本語 ✓", "München € 5"], "titles in UTF-8");
  same((await details(page)).description, "Grüße, Ærøskøbing", "description with its escape undone");
  await page.close();
});

// The same texts in each encoding the engine reads a whole file in:
// [id, bytes of the file, what a notice says of the encoding, or null].
function utf8Fixture() {
  return readFileSync(join(HERE, "fixtures/utf8.vcs"));
}
const ENCODINGS = [
  ["utf-8", () => utf8Fixture(), null],
  ["utf-8-bom", () => Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), utf8Fixture()]),
    /UTF-8 with (a )?byte-order mark/],
  ["utf-16le-bom", () => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(utf8Fixture().toString("utf8"), "utf16le")]),
    /UTF-16/],
  ["utf-16be", () => Buffer.from(utf8Fixture().toString("utf8"), "utf16le").swap16(), /UTF-16/],
];

test("texts-in-every-encoding", async () => {
  const folder = mkdtempSync(join(tmpdir(), "vcal-encodings-"));
  const page = await newPage();
  const repair = await page.evaluate(() => window.vcalPage.state.engine.features.repair);
  for (const mode of repair ? ["repair", "strict"] : ["strict"]) {
  if (mode === "strict" && repair) await untickRepair(page);
  for (const [name, bytes, notice] of ENCODINGS) {
    const id = `${name} (${mode})`;
    const file = join(folder, `${name}.vcs`);
    writeFileSync(file, bytes());
    same(await openByInput(page, file), "loaded", `${id}: state`);
    const rows = await drawnRows(page);
    same(rows.map((r) => r.title), ["Café in Zürich – 日本語 ✓", "München € 5"], `${id}: titles in UTF-8`);
    same((await details(page)).description, "Grüße, Ærøskøbing", `${id}: description with its escape undone`);
    const notices = await page.$$eval("#notice-list li", (items) => items.map((li) => li.textContent));
    if (notice) check(notices.some((n) => notice.test(n)), `${id}: a notice says ${notice} (have ${JSON.stringify(notices)})`);
  }
  }
  await page.close();
  rmSync(folder, { recursive: true });
});

test("notices-strict-and-repaired", async () => {
  const file = join(ROOT, "tests/data/tools/errors.vcs");
  const page = await newPage("?src=/fixtures/tools/errors.vcs");
  same(await loaded(page), "loaded", "state");
  const notices = () => page.$$eval("#notice-list li", (items) => items.map((li) => li.textContent));
  const features = await page.evaluate(() => window.vcalPage.state.engine.features);
  if (features.repair) {
    const repaired = native(file, "--offset", "0");
    check(repaired.repairs.length > 0, "the repair pass changed the fixture");
    const shown = await notices();
    for (const note of repaired.repairs) {
      const text = note.line > 0 ? `Repair, line ${note.line}: ${note.text}` : `Repair: ${note.text}`;
      check(shown.includes(text), `notice "${text}" shown (have ${JSON.stringify(shown)})`);
    }
    same((await drawnRows(page)).length, repaired.items.length, "the repaired items are shown");
    // Unticking Repair reads the same bytes again, strictly.
    same(await untickRepair(page), "loaded", "state after unticking Repair");
  }
  const doc = native(file, "--offset", "0", "--strict");
  check(doc.errors.length > 0 && doc.warnings.length > 0, "fixture gives errors and warnings");
  const shown = await notices();
  for (const message of [doc.problem, ...doc.errors, ...doc.warnings]) {
    check(shown.includes(message), `notice "${message}" shown (have ${JSON.stringify(shown)})`);
  }
  same((await drawnRows(page)).length, doc.items.length, "the kept items are shown");
  await page.close();
});

// Documents the page cannot show: [id, fixture, the viewer's words].
const UNREADABLE = [
  ["not-a-calendar", "not-a-calendar.txt", "No vCalendar data"],
  ["icalendar", "icalendar.ics",
    "This is an iCalendar (VERSION:2.0) document, not vCalendar 1.0 data: it cannot be shown here"],
];

test("nothing-readable-strictly", async () => {
  const page = await newPage();
  const features = await page.evaluate(() => window.vcalPage.state.engine.features);
  await page.close();
  for (const [id, fixture, words] of UNREADABLE) {
    if (id === "icalendar" && !features.icalendar) continue;
    const shown = await newPage(`?src=/web-fixtures/${fixture}`);
    same(await loaded(shown), "loaded", `${id}: state`);
    if (features.repair) same(await untickRepair(shown), "loaded", `${id}: state read strictly`);
    same((await drawnRows(shown)).length, 0, `${id}: no rows`);
    same(await shown.$eval("#empty", (e) => e.textContent), words, `${id}: the viewer's words`);
    await shown.close();
  }
  if (!features.repair) return "";
  // Through the repair pass the iCalendar event is read as vCalendar.
  const repaired = await newPage("?src=/web-fixtures/icalendar.ics");
  await loaded(repaired);
  same((await drawnRows(repaired)).map((r) => r.title), ["An iCalendar event"], "repaired iCalendar row");
  await repaired.close();
  return "";
});

async function checkWritten(file, expectedTitles) {
  const result = vcalCheck(file);
  check(result.status === 0 && /; 0 errors, 0 warnings\n?$/.test(result.output),
    `vcal check ${basename(file)}: status ${result.status}: ${result.output}`);
  const reread = native(file, "--strict", "--offset", "0");
  same(reread.errors, [], "errors when read back");
  same(reread.items.map((i) => i.title), expectedTitles, "items read back");
}

test("save-vcs", async () => {
  const page = await newPage("?src=/fixtures/sample.vcs");
  await loaded(page);
  const items = sampleDoc().items;
  await clickRow(page, 0);
  await clickRow(page, 2, "Control");
  await clickRow(page, 8, "Control");
  const file = await saveWith(page, "#save-vcs");
  same(basename(file), "sample-3-items.vcs", "file name");
  await checkWritten(file, [items[0].title, items[2].title, items[8].title]);
  const nativeText = execFileSync(options.native, ["--offset", "0", "--write", "vcs", "--items", "0,2,8", SAMPLE]);
  same(readFileSync(file).equals(nativeText), true, "the same bytes as the native writer");
  rmSync(dirname(file), { recursive: true });
  await page.close();
});

test("save-ics", async () => {
  const page = await newPage("?src=/fixtures/sample.vcs");
  await loaded(page);
  const available = await page.evaluate(() => window.vcalPage.state.engine.features.icalendar);
  if (!available) {
    same(await page.$eval("#save-ics", (b) => b.hidden), true, "no .ics button without the writer");
    await page.close();
    return "skipped: this build has no iCalendar writer";
  }
  const items = sampleDoc().items;
  await clickRow(page, 1);
  await clickRow(page, 3, "Control");
  const file = await saveWith(page, "#save-ics");
  same(basename(file), "sample-2-items.ics", "file name");
  const text = readFileSync(file, "utf8");
  check(text.startsWith("BEGIN:VCALENDAR\r\n") && /\r\nVERSION:2\.0\r\n/.test(text), "iCalendar head");
  same((text.match(/\r\nBEGIN:VEVENT\r\n/g) ?? []).length, 2, "two events");
  const summaries = [...text.matchAll(/\r\nSUMMARY:([^\r]*)\r\n/g)].map((m) => m[1]).sort();
  same(summaries, [items[1].summary, items[3].summary].sort(), "the chosen items' summaries");
  // DTSTAMP is the moment of writing for items without a date of their own.
  const unstamped = (t) => t.replace(/\r\nDTSTAMP:\d{8}T\d{6}Z\r\n/g, "\r\n");
  const nativeText = execFileSync(options.native, ["--offset", "0", "--write", "ics", "--items", "1,3", SAMPLE]);
  same(unstamped(text), unstamped(nativeText.toString("utf8")), "the native writer's text");
  rmSync(dirname(file), { recursive: true });
  await page.close();
  return "";
});

test("write-export", async () => {
  const page = await newPage("?src=/fixtures/sample.vcs");
  await loaded(page);
  const items = sampleDoc().items;
  const bytes = await page.evaluate(async () => [...await window.vcalPage.state.engine.write([0, 2, 8], "export")]);
  const folder = mkdtempSync(join(tmpdir(), "vcal-export-"));
  const file = join(folder, "export.vcs");
  writeFileSync(file, Buffer.from(bytes));
  await checkWritten(file, [items[0].title, items[2].title, items[8].title]);
  const nativeText = execFileSync(options.native, ["--offset", "0", "--write", "export", "--items", "0,2,8", SAMPLE]);
  same(readFileSync(file).equals(nativeText), true, "the same bytes as the native export");
  rmSync(folder, { recursive: true });
  await page.close();
});

test("drag-out", async () => {
  const page = await newPage("?src=/fixtures/sample.vcs");
  await loaded(page);
  const items = sampleDoc().items;
  await clickRow(page, 1);
  await clickRow(page, 5, "Control");
  // The drag data is made ahead by the worker; wait until it is there.
  await page.waitForFunction(() => {
    const s = window.vcalPage.state;
    return s.prepared !== null && s.prepared.serial === s.serial;
  });
  // A real mouse drag from a selected row, which Chromium hands over
  // instead of starting a drag on the desktop.
  await page.setDragInterception(true);
  const box = await (await page.$('#rows .row[data-index="5"]')).boundingBox();
  const target = await (await page.$("#details")).boundingBox();
  const dragged = await page.mouse.drag(
    { x: box.x + box.width / 3, y: box.y + box.height / 2 },
    { x: target.x + target.width / 2, y: target.y + target.height / 2 },
  );
  await page.mouse.up();
  const carried = Object.fromEntries(dragged.items.map((i) => [i.mimeType, i.data]));
  const data = { vcs: carried["text/x-vcalendar"] ?? "", url: carried.DownloadURL ?? carried.downloadurl ?? "" };
  check(/^text\/x-vcalendar:sample-2-items\.vcs:blob:/.test(data.url), `download URL ${data.url}`);
  const folder = mkdtempSync(join(tmpdir(), "vcal-drag-"));
  const file = join(folder, "dragged.vcs");
  writeFileSync(file, data.vcs, "utf8");
  await checkWritten(file, [items[1].title, items[5].title]);
  rmSync(folder, { recursive: true });
  same(await selection(page), [1, 5], "dragging keeps the selection");
  await page.close();
});

test("large-document-virtual-rows", async () => {
  const count = 20000;
  const folder = mkdtempSync(join(tmpdir(), "vcal-large-"));
  const file = join(folder, "large.vcs");
  writeFileSync(file, largeCalendar(count));
  const page = await newPage();
  const progress = [];
  await page.exposeFunction("noteProgress", (percent) => progress.push(percent));
  await page.evaluate(() => {
    const engine = window.vcalPage.state.engine;
    const open = engine.open.bind(engine);
    engine.open = (bytes, settings) => open(bytes, {
      ...settings, onProgress: (p) => { window.noteProgress(p); settings.onProgress?.(p); },
    });
  });
  same(await openByInput(page, file), "loaded", "state");
  same(await page.evaluate(() => window.vcalPage.state.items.length), count, "items");
  const drawn = await drawnRows(page);
  check(drawn.length > 10 && drawn.length < 100, `only the rows in view are drawn (${drawn.length})`);
  check(progress.length >= 5, `progress reported while reading (${progress.length} reports)`);
  check(progress.every((p, i) => i === 0 || p >= progress[i - 1]), `progress only rises: ${progress}`);
  check(progress.at(-1) >= 99, `progress reaches the end: ${progress.at(-1)}`);
  await page.focus("#table");
  await page.keyboard.press("End");
  await page.waitForFunction((last) => [...document.querySelectorAll("#rows .row")]
    .some((row) => row.dataset.index === String(last)), {}, count - 1);
  const end = await drawnRows(page);
  check(end.some((r) => r.title === `Item number ${count - 1}` && r.selected), "the last row is drawn and selected");
  await page.evaluate(() => { document.getElementById("viewport").scrollTop = 22 * 10000; });
  await page.waitForFunction(() => [...document.querySelectorAll("#rows .row")]
    .some((row) => row.dataset.index === "10000"));
  check((await drawnRows(page)).some((r) => r.title === "Item number 10000"), "a row from the middle");
  rmSync(folder, { recursive: true });
  await page.close();
});

test("offline-after-first-visit", async () => {
  const page = await newPage("?src=sample.vcs");
  await loaded(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  // The store fills while the worker installs; a reload under its control
  // then passes every request through it.
  await page.reload();
  await loaded(page);
  await page.setOfflineMode(true);
  await page.reload();
  same(await loaded(page), "loaded", "state offline");
  same((await drawnRows(page)).length, sampleDoc().items.length, "rows offline");
  await page.setOfflineMode(false);
  await page.close();
});

// The page's plausible items against those `vcal list` gives: the same
// items (by calendar, kind and position), summaries and starts.
function compareWithList(name, inPage, listed, problems) {
  const plausible = inPage.items.filter((i) => i.plausible && i.convertCode === undefined);
  const key = (kind, calendar, index) => `${calendar}/${kind}/${index}`;
  const shown = new Map(plausible.map((i) => [key(i.kind, i.calendar, i.position), i]));
  for (const item of listed) {
    const mine = shown.get(key(item.kind, item.calendar, item.index));
    if (!mine) {
      problems.push(`${name}: vcal list has ${item.kind} ${item.index} "${item.summary}", the page not`);
    } else if ((mine.summary ?? null) !== item.summary) {
      problems.push(`${name}: ${item.kind} ${item.index}: "${mine.summary}" vs "${item.summary}"`);
    } else if (item.dtstart && mine.start !== ENGINE_EPOCH_MS + item.dtstart.minutes * 60000) {
      problems.push(`${name}: ${item.kind} ${item.index}: start differs`);
    }
  }
  if (listed.length !== plausible.length) {
    problems.push(`${name}: vcal list ${listed.length} items, page ${plausible.length} plausible`);
  }
}

// Every corpus file: the WebAssembly engine gives what the native build of
// the same layer gives, its items saved read back clean, and read strictly
// the page has the items `vcal list --strict` lists.
test("corpus-same-as-native", async () => {
  if (!existsSync(options.corpus)) return `skipped: no corpus at ${options.corpus}`;
  const files = readdirSync(options.corpus).filter((n) => /\.(vcs|vcal|ics)$/i.test(n)).sort();
  check(files.length > 0, "corpus has files");
  const page = await newPage();
  const problems = [];
  const folder = mkdtempSync(join(tmpdir(), "vcal-corpus-"));
  let icalendarFiles = 0;
  for (const name of files) {
    const file = join(options.corpus, name);
    const bytes = readFileSync(file);
    for (const mode of ["repair", "strict"]) {
      const inPage = await pageOpen(page, bytes, { offset: 0, mode });
      const expected = native(file, "--offset", "0", ...(mode === "strict" ? ["--strict"] : []));
      if (!isDeepStrictEqual(inPage, expected)) {
        const wantTitles = expected.items.map((i) => i.title);
        const gotTitles = inPage.items.map((i) => i.title);
        problems.push(`${name} (${mode}): page and native differ` +
          (isDeepStrictEqual(wantTitles, gotTitles) ? " in fields" : `: ${JSON.stringify(gotTitles)} vs ${JSON.stringify(wantTitles)}`));
      }
      // vcal reads iCalendar documents through libical, which the page
      // does not carry: those it names instead (see nothing-readable-strictly).
      if (inPage.icalendar) {
        if (mode === "strict") icalendarFiles++;
      } else if (mode === "strict") {
        compareWithList(name, inPage, vcalList(file, true).items, problems);
      }
      if (mode === "strict" || inPage.items.length === 0) continue;
      // Every item of the repaired document, saved as the page saves it,
      // reads back with no error and all its items.
      const written = await page.evaluate(async (count) => {
        const engine = window.vcalPage.state.engine;
        const ids = [...Array(count).keys()];
        const vcs = await engine.write(ids, "vcs");
        const ics = engine.features.icalendar ? [...await engine.write(ids, "ics")] : null;
        return { vcs: [...vcs], ics };
      }, inPage.items.length);
      const saved = join(folder, name.replace(/\.[^.]*$/, ".vcs"));
      writeFileSync(saved, Buffer.from(written.vcs));
      const result = vcalCheck(saved);
      if (result.status !== 0 || !/; 0 errors, \d+ warnings?\n/.test(result.output)) {
        problems.push(`${name}: the saved .vcs does not check clean: ${result.output.trim().split("\n").slice(-2).join(" / ")}`);
      }
      const reread = native(saved, "--strict", "--offset", "0");
      if (reread.items.length !== inPage.items.length) {
        problems.push(`${name}: ${inPage.items.length} items saved, ${reread.items.length} read back`);
      }
      if (written.ics !== null && written.ics.length === 0) problems.push(`${name}: empty .ics`);
    }
  }
  await page.close();
  rmSync(folder, { recursive: true });
  check(problems.length === 0, `${problems.length} differences:\n    ${problems.join("\n    ")}`);
  return `${files.length} files; ${icalendarFiles} iCalendar files not set against vcal list`;
});

// The items a person recognises in each corpus file (tests/data/corpus-items.txt,
// counted by reading the files) are the rows the page shows with Repair on.
test("corpus-items-a-person-sees", async () => {
  if (!existsSync(options.corpus)) return `skipped: no corpus at ${options.corpus}`;
  const table = readFileSync(join(ROOT, "tests/data/corpus-items.txt"), "utf8").split("\n")
    .filter((line) => line && !line.startsWith("#")).map((line) => line.split("|"));
  const page = await newPage();
  if (!(await page.evaluate(() => window.vcalPage.state.engine.features.repair))) {
    await page.close();
    return "skipped: this build has no repair pass";
  }
  const problems = [];
  for (const [name, count, ...items] of table) {
    const file = join(options.corpus, name);
    if (!existsSync(file)) continue;
    const doc = await pageOpen(page, readFileSync(file), { offset: 0, mode: "repair" });
    const seen = doc.items.map((i) => `${i.kind === "todo" ? "T" : "E"}:${(i.summary ?? "").trim() || "-"}`);
    if (seen.length !== Number(count) || !isDeepStrictEqual([...seen].sort(), [...items].sort())) {
      problems.push(`${name}: page ${JSON.stringify(seen)}, table ${JSON.stringify(items)}`);
    }
  }
  await page.close();
  check(problems.length === 0, `${problems.length} files differ:\n    ${problems.join("\n    ")}`);
  return `${table.length} files`;
});

test("nothing-loaded-from-outside", async () => {
  same(outside, [], "requests outside the page's own server, and page errors");
});

// ------------------------------------------------------------ run

const server = await serve({ root: options.site, mounts: FIXTURES });
site = server.url;
browser = await launch();
let passed = 0;
let failed = 0;
const began = Date.now();
for (const { id, body } of tests) {
  if (options.only && !id.startsWith(options.only)) continue;
  const started = Date.now();
  try {
    const note = await body();
    passed++;
    console.log(`ok   ${id}${note ? ` (${note})` : ""} ${Date.now() - started} ms`);
  } catch (error) {
    failed++;
    console.log(`FAIL ${id}: ${error.message}`);
  }
}
await browser.close();
server.server.close();
console.log(`web tests: ${passed} passed, ${failed} failed (${((Date.now() - began) / 1000).toFixed(1)} s)`);
process.exit(failed === 0 ? 0 : 1);
