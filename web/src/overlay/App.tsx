/**
 * The overlay's root: a transparent layer over the whole window that lets every click through.
 * Floating views will sit inside it and take pointer events for their own areas only.
 */
export function App() {
  return <div id="overlay-root" className="pointer-events-none fixed inset-0 bg-transparent" />;
}
