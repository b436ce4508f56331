// screenshot.mjs - a picture of the page in headless Chromium: FILE opened
// by ?src=, the rows given chosen (a plain number clicks, "+N" Ctrl+clicks),
// written as a PNG. The README's picture is made this way.
//   node web/tools/screenshot.mjs SITE FILE OUT.png [--size WxH] [--rows 2,+0] [--zone Europe/Berlin]
import { basename, dirname, resolve } from "node:path";
import { launch } from "../test/browser.mjs";
import { serve } from "./serve.mjs";

const [site, file, out, ...rest] = process.argv.slice(2);
if (!site || !file || !out) {
  console.error("usage: node screenshot.mjs SITE FILE OUT.png [--size WxH] [--rows 2,+0] [--zone ZONE]");
  process.exit(2);
}
const options = { size: "1000x420", rows: "", zone: "Europe/Berlin" };
for (let i = 0; i < rest.length; i += 2) options[rest[i].slice(2)] = rest[i + 1];
const [width, height] = options.size.split("x").map(Number);

const { server, url } = await serve({ root: site, mounts: { "/open/": dirname(resolve(file)) } });
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  await page.emulateTimezone(options.zone);
  await page.goto(`${url}?src=/open/${encodeURIComponent(basename(file))}`);
  await page.waitForFunction(() => ["loaded", "failed"].includes(document.body.dataset.state), { timeout: 60000 });
  for (const row of options.rows.split(",").filter(Boolean)) {
    const ctrl = row.startsWith("+");
    const element = await page.$(`#rows .row[data-index="${ctrl ? row.slice(1) : row}"]`);
    if (!element) throw new Error(`row ${row} is not drawn`);
    if (ctrl) await page.keyboard.down("Control");
    await element.click();
    if (ctrl) await page.keyboard.up("Control");
  }
  await page.screenshot({ path: out });
  console.log(`screenshot written to ${out}`);
} finally {
  await browser.close();
  server.close();
}
