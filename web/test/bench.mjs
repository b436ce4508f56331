// bench.mjs - the page on the bench files: the WebAssembly engine's read
// of the 10,000- and 100,000-item calendars inside headless Chromium, set
// beside the same layer built natively, and the time until the page shows
// the rows. The items the page gets must be the native ones exactly.
//   node web/test/bench.mjs --site build/web/site --native build/web-native/vcal-web-json
//        --data DIR [--vcal PATH/vcal]   (DIR holds items-10000.vcs and items-100000.vcs)
// With --vcal, the strict read is also held against `vcal list` (kinds and
// summaries of the desktop library's items).
// Prints one table; exit status 1 when the page's items differ from the
// native ones.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { launch } from "./browser.mjs";
import { serve } from "../tools/serve.mjs";

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].slice(2)] = process.argv[i + 1];
const SIZES = [10000, 100000];
const RUNS = 3;
const MB = 1e6;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function nativeRun(file, mode) {
  const args = ["--time", "--offset", "0", ...(mode === "strict" ? ["--strict"] : []), file];
  const run = spawnSync(options.native, args, { maxBuffer: 1 << 30 });
  const m = /open ([\d.]+) ms, describe ([\d.]+) ms/.exec(run.stderr.toString());
  return { openMs: Number(m[1]), describeMs: Number(m[2]), stdout: run.stdout };
}

const { server, url } = await serve({ root: options.site, mounts: { "/bench/": options.data } });
const browser = await launch();
const page = await browser.newPage();
await page.setViewport({ width: 1100, height: 640 });
await page.goto(url);
await page.evaluate(() => window.vcalPage.started);

const rows = [];
let differ = false;
for (const n of SIZES) {
  const file = join(options.data, `items-${n}.vcs`);
  if (!existsSync(file)) {
    console.error(`bench.mjs: ${file} is missing`);
    process.exit(2);
  }
  const size = statSync(file).size;
  for (const mode of ["strict", "repair"]) {
    const native = [];
    for (let r = 0; r < RUNS; r++) native.push(nativeRun(file, mode));
    // The engine in the worker, called through vcal.js as a page would.
    const inPage = [];
    for (let r = 0; r < RUNS; r++) {
      inPage.push(await page.evaluate(async (name, openMode) => {
        const bytes = new Uint8Array(await (await fetch(`/bench/${name}`)).arrayBuffer());
        const started = performance.now();
        const doc = await window.vcalPage.state.engine.open(bytes, { offset: 0, mode: openMode });
        return { ...doc.timing, wholeMs: performance.now() - started, items: doc.items.length };
      }, `items-${n}.vcs`, mode));
    }
    // The same items as the native layer, field for field.
    const nativeDoc = JSON.parse(native[0].stdout.toString("utf8"));
    const pageItems = await page.evaluate(async (name, openMode) => {
      const bytes = new Uint8Array(await (await fetch(`/bench/${name}`)).arrayBuffer());
      return JSON.stringify((await window.vcalPage.state.engine.open(bytes, { offset: 0, mode: openMode })).items);
    }, `items-${n}.vcs`, mode);
    let same = isDeepStrictEqual(JSON.parse(pageItems), nativeDoc.items) && nativeDoc.items.length === n;
    if (mode === "strict" && options.vcal) {
      // And the items of the desktop library, as `vcal list` gives them.
      const run = spawnSync(options.vcal, ["list", "--json", "--tz", "UTC", file], { maxBuffer: 2 ** 31 });
      const listed = JSON.parse(run.stdout.toString("utf8"));
      const items = listed.items ?? (listed.files ?? []).flatMap((f) => f.items ?? []);
      const key = (kind, summary) => `${kind}:${summary ?? ""}`;
      const theirs = items.map((i) => key(i.kind, i.summary)).sort();
      const ours = nativeDoc.items.filter((i) => i.plausible).map((i) => key(i.kind, i.summary)).sort();
      if (!isDeepStrictEqual(theirs, ours)) {
        console.error(`bench.mjs: ${n} items: vcal list has ${theirs.length} items, the page ${ours.length}`);
        same = false;
      }
    }
    if (!same) differ = true;
    rows.push({
      n, size, mode, same,
      nativeOpen: median(native.map((x) => x.openMs)),
      nativeDescribe: median(native.map((x) => x.describeMs)),
      wasmOpen: median(inPage.map((x) => x.parseMs)),
      wasmDescribe: median(inPage.map((x) => x.describeMs)),
      wasmWhole: median(inPage.map((x) => x.wholeMs)),
    });
  }
  // The page as a person meets it: from the bytes to the rows on screen.
  const shown = [];
  for (let r = 0; r < RUNS; r++) {
    shown.push(await page.evaluate(async (name) => {
      const bytes = new Uint8Array(await (await fetch(`/bench/${name}`)).arrayBuffer());
      await window.vcalPage.openBytes(bytes, name);
      return window.vcalPage.timing;
    }, `items-${n}.vcs`));
  }
  rows.push({
    n, size, shown: median(shown.map((t) => t.firstRowsMs)), whole: median(shown.map((t) => t.rowsShownMs)),
  });
}
await browser.close();
server.close();

const mbs = (bytes, ms) => (bytes / MB / (ms / 1000)).toFixed(1);
const version = execFileSync("sh", ["-c", "chromium --version 2>/dev/null || true"]).toString().trim();
console.log(`web benchmarks (${version}, median of ${RUNS}; read: the parse, after the repair pass in repair mode)`);
console.log("items    MB     mode    native read  wasm read    native MB/s  wasm MB/s  wasm/native  describe native/wasm  same items");
for (const r of rows.filter((x) => x.mode)) {
  console.log([
    String(r.n).padEnd(8), (r.size / MB).toFixed(1).padEnd(6), r.mode.padEnd(7),
    `${r.nativeOpen.toFixed(0)} ms`.padEnd(12), `${r.wasmOpen.toFixed(0)} ms`.padEnd(12),
    mbs(r.size, r.nativeOpen).padEnd(12), mbs(r.size, r.wasmOpen).padEnd(10),
    `${(r.wasmOpen / r.nativeOpen).toFixed(2)}x`.padEnd(12),
    `${r.nativeDescribe.toFixed(0)} / ${r.wasmDescribe.toFixed(0)} ms`.padEnd(21), r.same ? "yes" : "NO",
  ].join(" "));
}
for (const r of rows.filter((x) => x.shown !== undefined)) {
  console.log(`page: ${r.n} items (${(r.size / MB).toFixed(1)} MB): first rows on screen ${r.shown.toFixed(0)} ms,` +
    ` every item in the table ${r.whole.toFixed(0)} ms`);
}
process.exit(differ ? 1 : 0);
