// Runs the back-end stand-in for local runs: `npm run stand-in:backend -- [port]`.
// Point a build at it with VITE_API_BASE=http://127.0.0.1:<port>.
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const port = Number(process.argv[2] ?? process.env.PORT ?? 8787);
const { module } = await runnerImport(fileURLToPath(new URL('./backend.ts', import.meta.url)), {
  configFile: false,
  logLevel: 'silent',
});
const standIn = await module.startBackendStandIn({ port });
console.log(`back-end stand-in listening on ${standIn.url}`);

const stop = () => standIn.close().then(() => process.exit(0));
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
