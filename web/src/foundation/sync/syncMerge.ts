// How a push lands in a stored copy, the database's merge: maps are merged member by member,
// anything else (a list included) replaces what was there.

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function mergePayload(stored: unknown, incoming: unknown): unknown {
  if (!isPlainObject(stored) || !isPlainObject(incoming)) return structuredClone(incoming);
  const result: Record<string, unknown> = { ...stored };
  for (const [key, value] of Object.entries(incoming)) result[key] = mergePayload(stored[key], value);
  return result;
}
