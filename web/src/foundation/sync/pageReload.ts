/** Loads the page afresh, so that every store starts again from what is stored. */
export function reloadPage(): void {
  window.location.reload();
}
