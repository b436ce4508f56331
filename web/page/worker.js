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

async function open(engine, message) {
  const started = performance.now();
  const input = engine._malloc(Math.max(1, message.bytes.length));
  if (input === 0) throw new Error("out of memory");
  engine.HEAPU8.set(message.bytes, input);
  engine._vCalWeb_Open(input, message.bytes.length, message.offset, message.mode);
  engine._free(input);
  const parsed = performance.now();
  const lengthAt = engine._malloc(4);
  const json = engine._vCalWeb_DocumentJson(lengthAt);
  const length = engine.HEAPU32[lengthAt >> 2];
  engine._free(lengthAt);
  if (json === 0) throw new Error("out of memory");
  const text = decoder.decode(engine.HEAPU8.subarray(json, json + length));
  engine._vCalWeb_Free(json);
  const document = JSON.parse(text);
  const done = performance.now();
  return { document, timing: { parseMs: parsed - started, describeMs: done - parsed } };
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
      const { document, timing } = await open(engine, message);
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
