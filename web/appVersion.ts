import { readFileSync } from 'node:fs';

// The program's version lives in the application's configuration; the page is built with it, so
// that it can show the right version before (or without) asking the host.
const config = JSON.parse(readFileSync(new URL('../config/app.json', import.meta.url), 'utf8')) as { version: string };

export const appVersionDefine = { __PIVRA_VERSION__: JSON.stringify(config.version) };
