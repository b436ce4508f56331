// app.js - the page: opens a vCalendar document (file picker, drop, or
// ?src=URL of this site), shows its items in a table that draws only the
// rows in view, the details of the focused item and the parser's notices,
// and writes the selected items as .vcs or .ics (buttons, or by dragging
// the rows out of the page). All reading and writing is the engine's, in
// the worker behind vcal.js.
import { VcalEngine } from "./vcal.js";

const $ = (id) => document.getElementById(id);
const ui = {
  file: $("file"), selectAll: $("select-all"), saveVcs: $("save-vcs"), saveIcs: $("save-ics"),
  repair: $("repair"), repairChoice: $("repair-choice"), name: $("name"), progress: $("progress"),
  status: $("status"), table: $("table"), viewport: $("viewport"), spacer: $("spacer"),
  rows: $("rows"), empty: $("empty"), title: $("details-title"), count: $("details-count"),
  fields: $("details-fields"), description: $("details-description"),
  occurrences: $("details-occurrences"), notices: $("notices"), noticeList: $("notice-list"),
  noticesTitle: $("notices-title"),
};
const ROW_HEIGHT = 22;
const SPARE_ROWS = 8; // drawn above and below the view, so scrolling shows no gap
const SHOWN_OCCURRENCES = 60;
const DRAG_TEXT_LIMIT = 1 << 20; // bytes of text handed along with a drag
const LARGE_SELECTION = 1000; // items
const LARGE_SELECTION_PAUSE_MS = 150;

const state = {
  engine: null,
  doc: null,
  items: [],
  selected: new Uint8Array(0),
  selectedCount: 0,
  anchor: -1,
  focus: -1,
  name: "",
  bytes: null,
  prepared: null, // { serial, vcs: { url, bytes } } of the current selection, for dragging
  serial: 0, // grows with every change of the selection
};
const page = {
  state,
  timing: {},
  loaded: null,
};
window.vcalPage = page;

// ------------------------------------------------------------ formatting

const dateTime = new Intl.DateTimeFormat(undefined, {
  weekday: "short", year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit",
});
const dateOnly = new Intl.DateTimeFormat(undefined, {
  weekday: "short", year: "numeric", month: "short", day: "numeric", timeZone: "UTC",
});
const shortTime = new Intl.DateTimeFormat(undefined, {
  year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit",
});
const shortDate = new Intl.DateTimeFormat(undefined, {
  year: "numeric", month: "2-digit", day: "2-digit", timeZone: "UTC",
});

const localDate = new Intl.DateTimeFormat(undefined, {
  weekday: "short", year: "numeric", month: "short", day: "numeric",
});
const shortLocalDate = new Intl.DateTimeFormat(undefined, { year: "numeric", month: "2-digit", day: "2-digit" });

// Icon slots of events by category, as the viewer numbers them.
const HOLIDAY = 1;
const MISCELLANEOUS = 3;
const AWAY = 4;

// How the viewer lays out an item's times: holidays by their dates, days
// away and miscellaneous entries by one date, all-day items by the dates
// as written, everything else with times.
function layoutOf(item) {
  if (item.kind === "todo") return { start: "Start", end: "Due", endValue: item.due, format: item.allDay ? "allDay" : "time" };
  if (item.allDay && item.icon !== MISCELLANEOUS && item.icon !== AWAY) {
    return { start: "Start", end: "End", endValue: item.end, format: "allDay" };
  }
  if (item.icon === HOLIDAY) return { start: "Start", end: "End", endValue: item.end, format: "date" };
  if (item.icon === MISCELLANEOUS || item.icon === AWAY) return { start: "Date", end: null, format: "date" };
  return { start: "Start", end: "End", endValue: item.end, format: "time" };
}

function when(item, ms, format = layoutOf(item).format) {
  if (format === "allDay") return dateOnly.format(ms);
  return format === "date" ? localDate.format(ms) : dateTime.format(ms);
}

function columnTime(item) {
  const ms = item.start ?? item.due;
  if (ms === undefined) return "";
  const format = layoutOf(item).format;
  if (format === "allDay") return shortDate.format(ms);
  return format === "date" ? shortLocalDate.format(ms) : shortTime.format(ms);
}

// ------------------------------------------------------------ table

const pool = [];

function rowElement(index) {
  let row = pool[index];
  if (!row) {
    row = document.createElement("div");
    row.className = "row";
    row.draggable = true;
    row.setAttribute("role", "option");
    const icon = document.createElement("img");
    icon.className = "icon";
    icon.alt = "";
    const title = document.createElement("span");
    title.className = "title";
    const time = document.createElement("span");
    time.className = "when";
    row.append(icon, title, time);
    pool[index] = row;
  }
  return row;
}

let drawQueued = false;
function draw() {
  drawQueued = false;
  const count = state.items.length;
  const top = ui.viewport.scrollTop;
  const height = ui.viewport.clientHeight;
  const first = Math.max(0, Math.floor(top / ROW_HEIGHT) - SPARE_ROWS);
  const last = Math.min(count, Math.ceil((top + height) / ROW_HEIGHT) + SPARE_ROWS);
  ui.rows.style.transform = `translateY(${first * ROW_HEIGHT}px)`;
  const wanted = last - first;
  for (let n = 0; n < wanted; n++) {
    const index = first + n;
    const item = state.items[index];
    const row = rowElement(n);
    if (row.dataset.index !== String(index) || row.dataset.serial !== String(state.serial)) {
      row.dataset.index = index;
      row.dataset.serial = state.serial;
      const [icon, title, time] = row.children;
      const src = `icons/slot-${item.icon}.png`;
      if (icon.getAttribute("src") !== src) icon.setAttribute("src", src);
      title.textContent = item.title;
      title.title = item.title;
      time.textContent = columnTime(item);
      const selected = state.selected[index] === 1;
      row.classList.toggle("selected", selected);
      row.setAttribute("aria-selected", selected ? "true" : "false");
    }
    row.classList.toggle("focus", index === state.focus);
    if (row.parentNode !== ui.rows || ui.rows.children[n] !== row) {
      ui.rows.insertBefore(row, ui.rows.children[n] ?? null);
    }
  }
  while (ui.rows.children.length > wanted) ui.rows.lastChild.remove();
}

function redraw() {
  if (!drawQueued) {
    drawQueued = true;
    requestAnimationFrame(draw);
  }
}

function scrollIntoView(index) {
  const top = index * ROW_HEIGHT;
  const view = ui.viewport;
  if (top < view.scrollTop) view.scrollTop = top;
  else if (top + ROW_HEIGHT > view.scrollTop + view.clientHeight) {
    view.scrollTop = top + ROW_HEIGHT - view.clientHeight;
  }
}

// ------------------------------------------------------------ selection

function selectionChanged() {
  state.serial++;
  // Writing waits for the whole document.
  const none = state.selectedCount === 0 || state.doc === null;
  ui.saveVcs.disabled = none;
  ui.saveIcs.disabled = none || !state.engine?.features.icalendar;
  showDetails();
  redraw();
  prepareDrag();
}

function clearSelection() {
  state.selected.fill(0);
  state.selectedCount = 0;
}

function setSelected(index, on) {
  const value = on ? 1 : 0;
  if (state.selected[index] !== value) {
    state.selected[index] = value;
    state.selectedCount += on ? 1 : -1;
  }
}

function selectRange(from, to) {
  const [a, b] = from < to ? [from, to] : [to, from];
  for (let i = a; i <= b; i++) setSelected(i, true);
}

// What a click, Ctrl+click or Shift+click on row index does.
function clickRow(index, { ctrl, shift }) {
  if (shift && state.anchor >= 0) {
    if (!ctrl) clearSelection();
    selectRange(state.anchor, index);
  } else if (ctrl) {
    setSelected(index, state.selected[index] !== 1);
    state.anchor = index;
  } else {
    clearSelection();
    setSelected(index, true);
    state.anchor = index;
  }
  state.focus = index;
  selectionChanged();
}

function selectAll() {
  state.selected.fill(1);
  state.selectedCount = state.items.length;
  selectionChanged();
}

function moveFocus(to, { shift, ctrl }) {
  const count = state.items.length;
  if (count === 0) return;
  const index = Math.max(0, Math.min(count - 1, to));
  if (shift) {
    if (state.anchor < 0) state.anchor = state.focus >= 0 ? state.focus : index;
    clearSelection();
    selectRange(state.anchor, index);
  } else if (!ctrl) {
    clearSelection();
    setSelected(index, true);
    state.anchor = index;
  }
  state.focus = index;
  scrollIntoView(index);
  selectionChanged();
}

function selectedIds() {
  const ids = [];
  for (let i = 0; i < state.selected.length; i++) if (state.selected[i] === 1) ids.push(state.items[i].id);
  return ids;
}
page.selectedIds = selectedIds;

// ------------------------------------------------------------ details

function field(name, value) {
  if (value === undefined || value === null || value === "") return;
  const dt = document.createElement("dt");
  dt.textContent = name;
  const dd = document.createElement("dd");
  dd.textContent = value;
  ui.fields.append(dt, dd);
}

function showDetails() {
  ui.fields.replaceChildren();
  ui.description.textContent = "";
  ui.occurrences.replaceChildren();
  const item = state.items[state.focus];
  const n = state.selectedCount;
  ui.count.textContent = n > 1 ? `${n} of ${state.items.length} items selected` : "";
  if (!item) {
    ui.title.textContent = state.doc?.problem ?? "";
    return;
  }
  ui.title.textContent = item.summary ?? item.title ?? "";
  if (!ui.title.textContent) ui.title.textContent = "Untitled";
  const todo = item.kind === "todo";
  field("Kind", todo ? "To-do" : "Event");
  const layout = layoutOf(item);
  if (item.start !== undefined) field(layout.start, when(item, item.start));
  if (layout.end && layout.endValue !== undefined) field(layout.end, when(item, layout.endValue));
  if (item.completed !== undefined) field("Completed", when(item, item.completed));
  field("Location", item.location);
  field("Categories", item.categories);
  field("Status", item.status);
  field("Priority", item.priority);
  field("Class", item.class);
  field("Attendees", item.attendee);
  field("Resources", item.resources);
  field("Attachment", item.attach);
  field("Related to", item.relatedTo);
  if (item.audioAlarm !== undefined) field("Alarm", dateTime.format(item.audioAlarm));
  if (item.displayAlarm !== undefined) field("Reminder", dateTime.format(item.displayAlarm));
  if (item.created !== undefined) field("Created", dateTime.format(item.created));
  field("UID", item.uid);
  if (state.doc && state.doc.calendars.length > 1) field("Calendar", String(item.calendar));
  if (!item.plausible) field("Note", "does not end after it starts");
  if (item.summary !== undefined) ui.description.textContent = item.description ?? "";
  const occurrences = item.occurrences ?? [];
  if (occurrences.length > 0) {
    const heading = document.createElement("strong");
    heading.textContent = `Occurrences (${occurrences.length})`;
    const list = document.createElement("ol");
    for (const o of occurrences.slice(0, SHOWN_OCCURRENCES)) {
      const li = document.createElement("li");
      li.textContent = when(item, o.start);
      list.append(li);
    }
    ui.occurrences.append(heading, list);
  }
}

// ------------------------------------------------------------ notices

function showNotices(doc) {
  const entries = [];
  if (doc.problem) entries.push(["error", doc.problem]);
  if (doc.encoding) entries.push(["info", `Read as ${doc.encoding}.`]);
  for (const r of doc.repairs) {
    entries.push(["repair", r.line > 0 ? `Repair, line ${r.line}: ${r.text}` : `Repair: ${r.text}`]);
  }
  for (const e of doc.errors) entries.push(["error", e]);
  for (const w of doc.warnings) entries.push(["warning", w]);
  ui.noticeList.replaceChildren(
    ...entries.map(([kind, text]) => {
      const li = document.createElement("li");
      li.className = kind;
      li.textContent = text;
      return li;
    }),
  );
  ui.noticesTitle.textContent = `Notices (${entries.length})`;
  ui.notices.hidden = entries.length === 0;
}

// ------------------------------------------------------------ opening

function setStatus(text) {
  ui.status.textContent = text;
}

function baseName(name) {
  const base = name.replace(/^.*[\\/]/, "").replace(/\.[^.]*$/, "");
  return base || "calendar";
}

function afterPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
}

// Takes the items that have arrived so far; the first batch puts the rows
// on the screen, later ones make the table longer.
function takeItems(items, started) {
  state.items = items;
  if (state.selected.length < items.length) {
    const grown = new Uint8Array(items.length);
    grown.set(state.selected);
    state.selected = grown;
  }
  ui.spacer.style.height = `${items.length * ROW_HEIGHT}px`;
  ui.selectAll.disabled = items.length === 0;
  if (page.timing.firstRowsMs === undefined && items.length > 0) {
    page.timing.firstRowsMs = null;
    ui.empty.hidden = true;
    state.selected[0] = 1;
    state.selectedCount = 1;
    state.anchor = 0;
    state.focus = 0;
    selectionChanged();
    draw();
    afterPaint().then(() => { page.timing.firstRowsMs = performance.now() - started; });
  } else {
    redraw();
  }
}

let loads = 0; // grows with every document opened; a later one wins

async function openBytes(bytes, name) {
  const load = ++loads;
  const current = () => load === loads;
  const started = performance.now();
  page.timing = {};
  document.body.dataset.state = "loading";
  state.name = name;
  state.bytes = bytes;
  state.doc = null;
  state.items = [];
  state.selected = new Uint8Array(0);
  state.selectedCount = 0;
  state.anchor = -1;
  state.focus = -1;
  releasePrepared();
  ui.spacer.style.height = "0px";
  ui.viewport.scrollTop = 0;
  ui.name.textContent = name.replace(/^.*[\\/]/, "");
  ui.progress.value = 0;
  ui.progress.hidden = false;
  ui.notices.hidden = true;
  ui.saveVcs.disabled = true;
  ui.saveIcs.disabled = true;
  setStatus("Reading…");
  redraw();
  let doc;
  try {
    doc = await state.engine.open(bytes, {
      mode: ui.repair.checked && state.engine.features.repair ? "repair" : "strict",
      onProgress: (percent) => { if (current()) ui.progress.value = percent; },
      onItems: (items) => { if (current()) takeItems(items, started); },
    });
  } catch (error) {
    if (!current()) return;
    ui.progress.hidden = true;
    setStatus(`Could not read ${name}: ${error.message}`);
    document.body.dataset.state = "failed";
    return;
  }
  if (!current()) return;
  const received = performance.now();
  state.doc = doc;
  takeItems(doc.items, started);
  ui.empty.hidden = doc.items.length > 0;
  ui.empty.textContent = doc.items.length > 0 ? "" : doc.problem || "The document holds no events or to-dos.";
  ui.progress.hidden = true;
  const events = doc.items.filter((i) => i.kind === "event").length;
  setStatus(`${events} events, ${doc.items.length - events} to-dos`);
  showNotices(doc);
  selectionChanged();
  draw();
  // The rows are on the screen once the frame after this one begins.
  await afterPaint();
  if (!current()) return;
  page.timing = {
    ...doc.timing,
    firstRowsMs: page.timing.firstRowsMs ?? performance.now() - started,
    receivedMs: received - started,
    rowsShownMs: performance.now() - started,
  };
  document.body.dataset.state = "loaded";
  ui.table.focus();
}
page.openBytes = openBytes;

async function openFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  await openBytes(bytes, file.name);
}

async function openUrl(src) {
  const url = new URL(src, location.href);
  if (url.origin !== location.origin) {
    setStatus(`Only documents of this site open by address: ${url.href} is not.`);
    document.body.dataset.state = "failed";
    return;
  }
  setStatus(`Loading ${url.pathname}…`);
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    setStatus(`Could not load ${url.pathname}: ${error.message}`);
    document.body.dataset.state = "failed";
    return;
  }
  if (!response.ok) {
    setStatus(`Could not load ${url.pathname}: ${response.status} ${response.statusText}`);
    document.body.dataset.state = "failed";
    return;
  }
  await openBytes(new Uint8Array(await response.arrayBuffer()), decodeURIComponent(url.pathname));
}

// ------------------------------------------------------------ writing out

function fileName(format) {
  const base = baseName(state.name);
  const all = state.selectedCount === state.items.length;
  return all ? `${base}.${format}` : `${base}-${state.selectedCount}-items.${format}`;
}

function releasePrepared() {
  if (state.prepared) URL.revokeObjectURL(state.prepared.url);
  state.prepared = null;
}

// The writers run in the worker, but a drag needs its data at once: the
// selection's .vcs is made ahead, whenever the selection changes.
async function prepareDrag() {
  const serial = state.serial;
  if (state.selectedCount === 0 || state.doc === null) return releasePrepared();
  // A large selection is written once the keys or clicks that change it
  // pause, not for every step on the way.
  if (state.selectedCount > LARGE_SELECTION) {
    await new Promise((resolve) => setTimeout(resolve, LARGE_SELECTION_PAUSE_MS));
    if (serial !== state.serial) return;
  }
  let bytes;
  try {
    bytes = await state.engine.write(selectedIds(), "vcs");
  } catch {
    return;
  }
  if (serial !== state.serial) return;
  releasePrepared();
  const blob = new Blob([bytes], { type: "text/x-vcalendar" });
  state.prepared = { serial, bytes, url: URL.createObjectURL(blob) };
}

async function save(format) {
  let bytes;
  try {
    bytes = await state.engine.write(selectedIds(), format);
  } catch (error) {
    setStatus(error.message);
    return;
  }
  const type = format === "ics" ? "text/calendar" : "text/x-vcalendar";
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName(format);
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  setStatus(`${link.download}: ${state.selectedCount} items, ${bytes.length} bytes`);
}

function dragStart(event, index) {
  if (state.selected[index] !== 1) clickRow(index, { ctrl: false, shift: false });
  const prepared = state.prepared;
  const transfer = event.dataTransfer;
  transfer.effectAllowed = "copy";
  if (!prepared || prepared.serial !== state.serial) {
    // Not written yet (a drag begun on the click that chose the rows):
    // the download link still carries the file once it is ready.
    transfer.setData("text/plain", selectedIds().map((id) => state.items[id].title).join("\n"));
    return;
  }
  const name = fileName("vcs");
  transfer.setData("DownloadURL", `text/x-vcalendar:${name}:${prepared.url}`);
  transfer.setData("text/uri-list", prepared.url);
  if (prepared.bytes.length <= DRAG_TEXT_LIMIT) {
    const text = new TextDecoder("utf-8").decode(prepared.bytes);
    transfer.setData("text/x-vcalendar", text);
    transfer.setData("text/plain", text);
  }
}

// ------------------------------------------------------------ events

function rowIndexOf(target) {
  const row = target.closest(".row");
  return row && row.dataset.index !== undefined ? Number(row.dataset.index) : -1;
}

function wire() {
  ui.viewport.addEventListener("scroll", redraw, { passive: true });
  window.addEventListener("resize", redraw);
  ui.rows.addEventListener("mousedown", (event) => {
    const index = rowIndexOf(event.target);
    if (index < 0 || event.button !== 0) return;
    const ctrl = event.ctrlKey || event.metaKey;
    // A press on a selected row may begin a drag of the whole selection.
    if (!ctrl && !event.shiftKey && state.selected[index] === 1 && state.selectedCount > 1) {
      state.pendingClick = index;
      return;
    }
    state.pendingClick = -1;
    clickRow(index, { ctrl, shift: event.shiftKey });
    ui.table.focus();
  });
  ui.rows.addEventListener("click", (event) => {
    const index = rowIndexOf(event.target);
    if (index >= 0 && state.pendingClick === index) clickRow(index, { ctrl: false, shift: false });
    state.pendingClick = -1;
  });
  ui.rows.addEventListener("dragstart", (event) => {
    const index = rowIndexOf(event.target);
    state.pendingClick = -1;
    if (index >= 0) dragStart(event, index);
  });
  ui.table.addEventListener("keydown", (event) => {
    const ctrl = event.ctrlKey || event.metaKey;
    const page = Math.max(1, Math.floor(ui.viewport.clientHeight / ROW_HEIGHT) - 1);
    const moves = {
      ArrowDown: state.focus + 1, ArrowUp: state.focus - 1, PageDown: state.focus + page,
      PageUp: state.focus - page, Home: 0, End: state.items.length - 1,
    };
    if (event.key in moves) {
      moveFocus(state.focus < 0 ? 0 : moves[event.key], { shift: event.shiftKey, ctrl });
    } else if (event.key === " " && state.focus >= 0) {
      clickRow(state.focus, { ctrl: true, shift: false });
    } else if (ctrl && (event.key === "a" || event.key === "A")) {
      selectAll();
    } else {
      return;
    }
    event.preventDefault();
  });
  document.getElementById("open").addEventListener("keydown", (event) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    ui.file.click();
  });
  ui.selectAll.addEventListener("click", selectAll);
  ui.saveVcs.addEventListener("click", () => save("vcs"));
  ui.saveIcs.addEventListener("click", () => save("ics"));
  ui.file.addEventListener("change", () => {
    if (ui.file.files.length > 0) page.loaded = openFile(ui.file.files[0]);
    ui.file.value = "";
  });
  ui.repair.addEventListener("change", () => {
    if (state.bytes) page.loaded = openBytes(state.bytes, state.name);
  });
  document.addEventListener("dragover", (event) => {
    if (!event.dataTransfer.types.includes("Files")) return;
    event.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) document.body.classList.remove("dropping");
  });
  document.addEventListener("drop", (event) => {
    document.body.classList.remove("dropping");
    if (event.dataTransfer.files.length === 0) return;
    event.preventDefault();
    page.loaded = openFile(event.dataTransfer.files[0]);
  });
}

async function start() {
  wire();
  if ("serviceWorker" in navigator && location.protocol.startsWith("http")) {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }
  try {
    state.engine = await VcalEngine.create();
  } catch (error) {
    setStatus(`The engine could not be started: ${error.message}`);
    document.body.dataset.state = "failed";
    return;
  }
  if (!state.engine.features.repair) ui.repairChoice.hidden = true;
  ui.saveIcs.hidden = !state.engine.features.icalendar;
  document.body.dataset.state = "ready";
  const src = new URLSearchParams(location.search).get("src");
  if (src) {
    page.loaded = openUrl(src);
    await page.loaded;
  }
}

page.started = start();
