import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, relative, resolve, sep } from 'node:path';

// Stands in for the product's web host: the files of a web build, "/api/download" as a stub of the
// installer's download, and the pre-rendered site for every other path.

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.map': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
  '.xml': 'application/xml',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.dic': 'text/plain; charset=utf-8',
  '.aff': 'text/plain; charset=utf-8',
};

/** What the stub download answers. */
export const DOWNLOAD_STUB = 'pivra installer stand-in\n';

export interface WebHost {
  url: string;
  /** Paths asked for, in order. */
  requests: string[];
  close: () => Promise<void>;
}

/**
 * Serves `distDir` on 127.0.0.1. `page` is the file every path that is not a file gets ("site.html",
 * or "index.html" for the page rendered in the browser only); the page shell itself is only ever
 * served as that page.
 */
export async function startWebHost(distDir: string, { page = 'site.html' } = {}): Promise<WebHost> {
  const root = resolve(distDir);
  if (!existsSync(join(root, page))) throw new Error(`${join(root, page)} is missing: run "npm run build" first`);
  const requests: string[] = [];

  const server = createServer((request, response) => {
    const url = new URL(request.url ?? '/', 'http://stand-in');
    requests.push(url.pathname);
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    if (url.pathname === '/api/download') {
      response
        .writeHead(200, {
          'Content-Type': 'application/octet-stream',
          'Content-Disposition': 'attachment; filename="pivra-installer.bin"',
        })
        .end(DOWNLOAD_STUB);
      return;
    }
    let file = join(root, page);
    try {
      const asked = resolve(root, `.${decodeURIComponent(url.pathname)}`);
      const inside = relative(root, asked);
      const isShell = inside === 'index.html' || inside === 'site.html';
      if (!isShell && inside && !inside.startsWith(`..${sep}`) && inside !== '..' && statSync(asked).isFile()) file = asked;
    } catch {
      // Not a file (or not a path at all): the page.
    }
    response.writeHead(200, {
      'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    if (request.method === 'HEAD') response.end();
    else createReadStream(file).pipe(response);
  });

  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}
