// serve.mjs - a static file server on localhost for the page (the page
// itself needs none: any static host does). Used by `scripts/run --web`
// and by the tests, which mount their fixtures beside the site.
//   node web/tools/serve.mjs SITE [--port N] [--mount /PREFIX/=DIR]...
import { createReadStream, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, resolve, sep } from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".json": "application/json",
  ".vcs": "text/x-vcalendar",
  ".ics": "text/calendar",
};

// Starts serving root (and each { prefix: dir } of mounts); resolves to
// { server, url } once listening.
export function serve({ root, mounts = {}, port = 0, host = "127.0.0.1" }) {
  const places = [
    ...Object.entries(mounts).map(([prefix, dir]) => [prefix, resolve(dir)]),
    ["/", resolve(root)],
  ];
  const server = createServer((request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    const [prefix, dir] = places.find(([p]) => path.startsWith(p));
    let file = normalize(join(dir, path.slice(prefix.length)));
    if (file !== dir && !file.startsWith(dir + sep)) {
      response.writeHead(403).end();
      return;
    }
    let info;
    try {
      info = statSync(file);
      if (info.isDirectory()) {
        file = join(file, "index.html");
        info = statSync(file);
      }
    } catch {
      response.writeHead(404, { "content-type": "text/plain" }).end("not found\n");
      return;
    }
    response.writeHead(200, {
      "content-type": TYPES[extname(file).toLowerCase()] ?? "application/octet-stream",
      "content-length": info.size,
      "cache-control": "no-cache",
    });
    if (request.method === "HEAD") response.end();
    else createReadStream(file).pipe(response);
  });
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(port, host, () => {
      done({ server, url: `http://${host}:${server.address().port}/` });
    });
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const mounts = {};
  let port = 8040;
  let root = null;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === "--port") port = Number(args[++i]);
    else if (args[i] === "--mount") {
      const [prefix, dir] = args[++i].split("=");
      mounts[prefix] = dir;
    } else root = args[i];
  }
  if (!root) {
    console.error("usage: node serve.mjs SITE [--port N] [--mount /PREFIX/=DIR]");
    process.exit(2);
  }
  const { url } = await serve({ root, mounts, port });
  console.log(`serving ${root} at ${url}`);
}
