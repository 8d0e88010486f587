// A minimal native shell for the test pages the browser tests mount: the page takes it for the
// desktop host, so it uses the back-end address it was built with. Commands go to `invoke`.

export function installPageHost(invoke: (cmd: string, args: Record<string, unknown>) => Promise<unknown> = () => Promise.resolve(null)) {
  const page = window as unknown as Record<string, unknown>;
  if (page.__PIVRA_HOST__) return;
  const pending = () => Promise.resolve();
  const hostWindow = {
    label: 'main',
    scaleFactor: () => Promise.resolve(1),
    innerPosition: () => Promise.resolve({ x: 0, y: 0 }),
    show: pending,
    unminimize: pending,
    setAlwaysOnTop: pending,
    setFocus: pending,
    close: pending,
  };
  page.__PIVRA_HOST__ = {
    invoke: (cmd: string, args: Record<string, unknown> = {}) => invoke(cmd, args),
    listen: () => Promise.resolve(() => {}),
    currentWindow: () => hostWindow,
    fs: { exists: () => Promise.resolve(false), mkdir: pending, readTextFile: () => Promise.resolve(''), writeTextFile: pending, BaseDirectory: { AppLocalData: 'AppLocalData' } },
    autostart: { enable: pending, disable: pending, isEnabled: () => Promise.resolve(false) },
    shell: { open: pending },
    app: { getVersion: () => Promise.resolve('0.0.0') },
  };
}
