/**
 * Joins the texts of live segments in the order the segments were cut, whatever order their
 * transcriptions finish in: a text waits until every earlier segment has committed.
 */
export class SegmentCommitBuffer {
  private nextIndex = 0;
  private readonly pending = new Map<number, string>();
  private joined = '';

  commit(index: number, text: string): string {
    this.pending.set(index, text);
    while (this.pending.has(this.nextIndex)) {
      const next = (this.pending.get(this.nextIndex) ?? '').trim();
      this.pending.delete(this.nextIndex);
      this.nextIndex += 1;
      if (next) this.joined = this.joined ? `${this.joined} ${next}` : next;
    }
    return this.joined;
  }

  text(): string {
    return this.joined;
  }

  reset(): void {
    this.nextIndex = 0;
    this.pending.clear();
    this.joined = '';
  }
}
