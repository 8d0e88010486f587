import type { SavedWord } from '../foundation/vocabulary/vocabulary';

// The vocabulary studio's views of the saved words, as plain functions of the list.

export type LogSort = 'newest' | 'oldest' | 'alpha';
export type DeckFilter = 'all' | 'unmastered' | 'mastered';

const lower = (text: string | undefined) => (text ?? '').toLowerCase();

/** The log's cards: searched (the text as typed, in lower case), filtered by part of speech, sorted. */
export function logCards(words: readonly SavedWord[], search: string, partOfSpeech: string, sort: LogSort): SavedWord[] {
  let cards = [...words];
  if (search.trim() !== '') {
    const wanted = search.toLowerCase();
    cards = cards.filter(
      (word) =>
        lower(word.word).includes(wanted) ||
        lower(word.definition).includes(wanted) ||
        lower(word.etymology).includes(wanted) ||
        lower(word.notes).includes(wanted) ||
        (word.synonyms ?? []).some((synonym) => lower(synonym).includes(wanted)),
    );
  }
  if (partOfSpeech !== 'all') cards = cards.filter((word) => lower(word.partOfSpeech) === partOfSpeech);
  const savedAt = (word: SavedWord) => (typeof word.savedAt === 'number' ? word.savedAt : 0);
  if (sort === 'newest') cards.sort((a, b) => savedAt(b) - savedAt(a));
  else if (sort === 'oldest') cards.sort((a, b) => savedAt(a) - savedAt(b));
  else {
    const collator = new Intl.Collator();
    cards.sort((a, b) => collator.compare(a.word, b.word));
  }
  return cards;
}

/** The filter chips: every distinct part of speech in lower case, in order of first occurrence, with its count. */
export function partOfSpeechChips(words: readonly SavedWord[]): Array<{ value: string; count: number }> {
  const counts = new Map<string, number>();
  for (const word of words) {
    const value = lower(word.partOfSpeech);
    if (value !== '') counts.set(value, (counts.get(value) ?? 0) + 1);
  }
  return [...counts].map(([value, count]) => ({ value, count }));
}

export function deckOf(words: readonly SavedWord[], filter: DeckFilter): SavedWord[] {
  if (filter === 'unmastered') return words.filter((word) => !word.mastered);
  if (filter === 'mastered') return words.filter((word) => word.mastered);
  return [...words];
}

/** A fair shuffle (Fisher–Yates): every order equally likely for a uniform `random`. */
export function shuffled<T>(items: readonly T[], random: () => number = Math.random): T[] {
  const result = [...items];
  for (let i = result.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [result[i], result[j]] = [result[j], result[i]];
  }
  return result;
}

export function masteryProgress(words: readonly SavedWord[]) {
  const mastered = words.filter((word) => word.mastered).length;
  const share = words.length === 0 ? 0 : Math.round((mastered / words.length) * 100);
  return { mastered, total: words.length, share };
}

/** The text a card copies: the word and its part of speech, the definition, the origin. */
export function copiedText(word: SavedWord): string {
  return `${word.word} (${word.partOfSpeech || 'n.'})\n${word.definition ?? ''}\n${word.etymology ? `Etymology: ${word.etymology}` : ''}`;
}

const escapeHtml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/** The HTML of a desktop note made from a saved word; every text from the word is escaped. */
export function wordNoteHtml(word: SavedWord): string {
  const e = (text: string | undefined) => escapeHtml(text ?? '');
  const pieces: string[] = [];
  const phonetics = word.phonetics
    ? ` <span style="font-weight: normal; opacity: 0.7;">(${e(word.phonetics)})</span>`
    : '';
  pieces.push(`<h2>📖 ${e(word.word)}${phonetics}</h2>`);
  pieces.push(`<p><strong>Part of Speech:</strong> ${e(word.partOfSpeech || 'Word')}</p>`);
  if (word.isHomonym && word.homonymExplanation) {
    pieces.push(`<p><strong>💡 Multiple Meanings Note:</strong> ${e(word.homonymExplanation)}</p>`);
  }
  pieces.push(`<blockquote><p>${e(word.definition || 'No definition recorded.')}</p></blockquote>`);
  const senses = word.meanings ?? [];
  if (senses.length > 1) {
    let html = '<h3>📚 Distinct Senses &amp; Meanings</h3>';
    for (const sense of senses) {
      const label = sense.senseLabel ? `${e(sense.senseLabel)} ` : '';
      html += `\n<p><strong>${label}(${e(sense.partOfSpeech)}):</strong> ${e(sense.definition)}</p>\n`;
      if (sense.example) html += `<p><em>Example:</em> "${e(sense.example)}"</p>`;
    }
    pieces.push(html);
  }
  const examples = word.examples ?? [];
  if (examples.length > 0) {
    pieces.push(`<h3>✍️ Usage Examples</h3><ul>${examples.map((example) => `<li>"${e(example)}"</li>`).join('')}</ul>`);
  }
  if (word.etymology) pieces.push(`<h3>🏛️ Etymology</h3><p>${e(word.etymology)}</p>`);
  const synonyms = word.synonyms ?? [];
  if (synonyms.length > 0) pieces.push(`<p><strong>Synonyms:</strong> ${e(synonyms.slice(0, 8).join(', '))}</p>`);
  if (word.notes) pieces.push(`<hr><h3>📝 Study Notes</h3><p>${e(word.notes)}</p>`);
  return pieces.join('\n');
}
