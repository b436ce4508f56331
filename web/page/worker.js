// worker.js - runs the WebAssembly engine (vcal-engine.js) for vcal.js:
// one document open at a time, progress posted while it is read.
/* global createVcalEngine */
importScripts("vcal-engine.js");

let current = null; // the request being worked on, for the progress hook
const ready = createVcalEngine({
  onProgress(percent) {
    if (current !== null) postMessage({ type: "progress", id: current, percent });
  },
});
const decoder = new TextDecoder("utf-8");

function take(engine, pointer, length) {
  return engine.HEAPU8.slice(pointer, pointer + length);
}

// Items are described in batches, each posted as soon as it is made, so
// the page shows the first rows while the rest are still on their way. The
// first batch is small: it is what stands between the parse and the
// first rows on the screen.
const FIRST_BATCH = 250;
const BATCH = 5000;

function json(engine, call) {
  const lengthAt = engine._malloc(4);
  const text = call(lengthAt);
  const length = engine.HEAPU32[lengthAt >> 2];
  engine._free(lengthAt);
  if (text === 0) throw new Error("out of memory");
  const value = JSON.parse(decoder.decode(engine.HEAPU8.subarray(text, text + length)));
  engine._vCalWeb_Free(text);
  return value;
}

function open(engine, message) {
  const started = performance.now();
  const input = engine._malloc(Math.max(1, message.bytes.length));
  if (input === 0) throw new Error("out of memory");
  engine.HEAPU8.set(message.bytes, input);
  engine._vCalWeb_Open(input, message.bytes.length, message.offset, message.mode);
  engine._free(input);
  const parsed = performance.now();
  const head = json(engine, (at) => engine._vCalWeb_HeadJson(at));
  let first = 0;
  let firstBatchMs = null;
  while (first < head.itemCount) {
    const count = first === 0 ? FIRST_BATCH : BATCH;
    const items = json(engine, (at) => engine._vCalWeb_ItemsJson(first, count, at));
    postMessage({ type: "items", id: message.id, items });
    if (firstBatchMs === null) firstBatchMs = performance.now() - started;
    first += items.length;
    if (items.length === 0) break;
  }
  const done = performance.now();
  return { document: head, timing: { parseMs: parsed - started, describeMs: done - parsed, firstBatchMs } };
}

const WRITE_ERRORS = {
  1: "no document is open",
  2: "an item number outside the document",
  3: "this build cannot write that format",
  4: "no item selected",
};

function write(engine, message) {
  const ids = message.ids;
  const list = engine._malloc(Math.max(4, ids.length * 4));
  engine.HEAPU32.set(ids, list >> 2);
  const out = engine._malloc(8);
  const code = engine._vCalWeb_Write(list, ids.length, message.format, out, out + 4);
  engine._free(list);
  const text = engine.HEAPU32[out >> 2];
  const length = engine.HEAPU32[(out >> 2) + 1];
  engine._free(out);
  if (code !== 0) throw new Error(`cannot write: ${WRITE_ERRORS[code] ?? `engine code ${code}`}`);
  const bytes = take(engine, text, length);
  engine._vCalWeb_Free(text);
  return bytes;
}

onmessage = async (event) => {
  const message = event.data;
  let engine;
  try {
    engine = await ready;
  } catch (error) {
    postMessage({ type: "error", id: message.id, text: `engine not loaded: ${error}` });
    return;
  }
  current = message.id;
  try {
    if (message.type === "hello") {
      const features = {
        repair: engine._vCalWeb_HasRepair() !== 0,
        icalendar: engine._vCalWeb_HasICalendar() !== 0,
      };
      postMessage({ type: "hello", id: message.id, features });
    } else if (message.type === "open") {
      const { document, timing } = open(engine, message);
      postMessage({ type: "document", id: message.id, document, timing });
    } else if (message.type === "write") {
      const bytes = write(engine, message);
      postMessage({ type: "written", id: message.id, bytes }, [bytes.buffer]);
    } else {
      postMessage({ type: "error", id: message.id, text: `unknown request ${message.type}` });
    }
  } catch (error) {
    postMessage({ type: "error", id: message.id, text: String(error.message ?? error) });
  } finally {
    current = null;
  }
};
