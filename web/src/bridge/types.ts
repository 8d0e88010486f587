/** Payload of "active-context-update": the window in front, its rectangle in physical pixels. */
export interface ActiveContext {
  process: string;
  title: string;
  pid: number;
  x: number;
  y: number;
  width: number;
  height: number;
  is_minimized: boolean;
  /** The page address when the window in front is a web browser. */
  url?: string;
}

/** One user-visible top-level window, as `get_open_windows` lists it. */
export interface OpenWindowEntry {
  process: string;
  title: string;
  pid: number;
  hwnd?: number;
  path: string;
}
