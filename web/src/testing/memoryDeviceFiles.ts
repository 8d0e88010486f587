import type { DeviceFiles } from '../foundation/device/deviceFiles';

// The data folder in memory, for tests: the same contract as the shell's file service, with hooks
// to fail a read or a write.

export interface MemoryDeviceFiles extends DeviceFiles {
  files: Map<string, string>;
  /** Runs before every read; throw to fail it. */
  beforeRead?: (path: string) => void;
  /** Runs before every write; throw to fail it. */
  beforeWrite?: (path: string) => void;
}

export function createMemoryDeviceFiles(initial: Record<string, string> = {}): MemoryDeviceFiles {
  const memory: MemoryDeviceFiles = {
    files: new Map(Object.entries(initial)),
    async read(path) {
      memory.beforeRead?.(path);
      return memory.files.get(path) ?? null;
    },
    async write(path, text) {
      memory.beforeWrite?.(path);
      memory.files.set(path, text);
    },
  };
  return memory;
}
