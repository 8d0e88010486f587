/** How the first-run views greet a user: the first word of the display name, or "there". */
export function firstNameOf(displayName: string | null | undefined): string {
  return displayName?.trim().split(/\s+/)[0] || 'there';
}
