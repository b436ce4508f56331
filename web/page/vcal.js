// vcal.js - the vCalendar engine for web pages: a small module around the
// engine compiled to WebAssembly, which runs in a Web Worker so that a
// large document never blocks the page.
//
//   import { VcalEngine } from "./vcal.js";
//   const engine = await VcalEngine.create();          // starts worker.js
//   const doc = await engine.open(bytes, { onProgress: (percent) => ... });
//   doc.items[0].title;                                 // see below
//   const vcs = await engine.write([0, 2], "vcs");      // Uint8Array
//   const ics = await engine.write([0, 2], "ics");
//
// open(bytes, options) reads an ArrayBuffer or Uint8Array (any encoding
// the engine reads: UTF-8, UTF-16, a legacy set named by CHARSET) and
// resolves to the document:
//   code       the parser's result code (0: read without error)
//   mode       "repair" (the repair pass ran first) or "strict"
//   version    the VERSION value found, problem (why items are missing)
//   errors, warnings   the parser's messages, one text per line
//   repairs    [{ line, action, text }] what the repair pass changed
//   calendars  [{ number, version, events, todos }]
//   items      [{ id, calendar, kind ("event" | "todo"), position, icon
//                (0-6, the viewer's icon slot), title, summary,
//                description, location, categories, category, class,
//                priority, status, uid, attendee, resources, attach,
//                relatedTo, start, end, due, completed, created,
//                audioAlarm, displayAlarm (milliseconds since 1970 UTC),
//                allDay, plausible, occurrences [{ start, minutes }] }]
//   itemCount  the number of items
//   timing     { parseMs, describeMs, firstBatchMs } measured in the worker
// Fields an item does not have are absent. options: offset (minutes of
// local time ahead of UTC for times written without a zone; default the
// browser's), mode ("repair", the default, or "strict"), onProgress
// (percent), onItems(itemsSoFar, added): called as the items arrive in
// batches, before open resolves, so a page can show the first rows early.
//
// write(ids, format) writes the items with those ids of the open document
// as vCalendar ("vcs": their lines as read), iCalendar ("ics") or
// vCalendar made from their records ("export": every time in UTC, as
// `vcal export` writes) and resolves to the text's UTF-8 bytes. engine.features tells { repair, icalendar } of this build.

const MODES = { strict: 0, repair: 1 };
const FORMATS = { vcs: 0, ics: 1, export: 2 };

export class VcalEngine {
  static create(workerUrl = new URL("./worker.js", import.meta.url)) {
    const engine = new VcalEngine(new Worker(workerUrl));
    return engine.request({ type: "hello" }).then((reply) => {
      engine.features = reply.features;
      return engine;
    });
  }

  constructor(worker) {
    this.worker = worker;
    this.next = 1;
    this.waiting = new Map();
    this.features = { repair: false, icalendar: false };
    worker.onmessage = (event) => this.receive(event.data);
    worker.onerror = (event) => {
      for (const { reject } of this.waiting.values()) reject(new Error(event.message));
      this.waiting.clear();
    };
  }

  receive(message) {
    const entry = this.waiting.get(message.id);
    if (!entry) return;
    if (message.type === "progress") {
      if (entry.onProgress) entry.onProgress(message.percent);
      return;
    }
    if (message.type === "items") {
      for (const item of message.items) entry.items.push(item);
      if (entry.onItems) entry.onItems(entry.items, message.items.length);
      return;
    }
    if (message.type === "document") message.document.items = entry.items;
    this.waiting.delete(message.id);
    if (message.type === "error") entry.reject(new Error(message.text));
    else entry.resolve(message);
  }

  request(message, transfer = [], { onProgress = null, onItems = null } = {}) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, onProgress, onItems, items: [] });
      this.worker.postMessage({ ...message, id }, transfer);
    });
  }

  async open(bytes, options = {}) {
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    const offset = options.offset ?? -new Date().getTimezoneOffset();
    const mode = MODES[options.mode ?? "repair"];
    if (mode === undefined) throw new Error(`unknown mode ${options.mode}`);
    const copy = data.slice();
    const reply = await this.request(
      { type: "open", bytes: copy, offset, mode },
      [copy.buffer],
      { onProgress: options.onProgress ?? null, onItems: options.onItems ?? null },
    );
    reply.document.timing = reply.timing;
    return reply.document;
  }

  async write(ids, format = "vcs") {
    const code = FORMATS[format];
    if (code === undefined) throw new Error(`unknown format ${format}`);
    const reply = await this.request({ type: "write", ids: Uint32Array.from(ids), format: code });
    return reply.bytes;
  }

  terminate() {
    this.worker.terminate();
  }
}
