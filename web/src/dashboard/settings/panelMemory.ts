import { useEffect, useState, type Dispatch, type SetStateAction } from 'react';

/**
 * What the settings panel keeps while the dashboard lives: the dashboard owns it and shows the
 * panel afresh at each opening, which takes its state back from here.
 */
export type PanelMemory = Map<string, unknown>;

/** `useState` whose value outlives the component in `memory`, under `key`. */
export function useKept<T>(memory: PanelMemory | undefined, key: string, initial: T | (() => T)): [T, Dispatch<SetStateAction<T>>] {
  const [value, setValue] = useState<T>(() => {
    if (memory?.has(key)) return memory.get(key) as T;
    return typeof initial === 'function' ? (initial as () => T)() : initial;
  });
  useEffect(() => {
    memory?.set(key, value);
  }, [memory, key, value]);
  return [value, setValue];
}
