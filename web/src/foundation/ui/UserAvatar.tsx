import { User } from 'lucide-react';
import { useState } from 'react';
import { DEFAULT_AVATAR_URL } from '../auth/AuthProvider';
import { cn } from '../utils';

/** Up to two capitals from the words of a name ("Ada Lovelace" → "AL"); empty without letters. */
export function initialsOf(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter((word) => /\p{L}/u.test(word));
  const letters = words.length > 1 ? [words[0], words[words.length - 1]] : words;
  return letters.map((word) => (word.match(/\p{L}/u)?.[0] ?? '').toUpperCase()).join('');
}

/**
 * The user's picture, or their initials (a person icon without a name) when there is no picture
 * of their own or it cannot be loaded: the overlay often runs with no network, and a broken image
 * is all a failed picture would show.
 */
export function UserAvatar({ photoURL, name, size, className }: { photoURL?: string | null; name?: string | null; size: number; className?: string }) {
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const own = photoURL && photoURL !== DEFAULT_AVATAR_URL ? photoURL : null;
  const box = { width: size, height: size };
  if (own && failedUrl !== own) {
    return (
      <img
        src={own}
        alt=""
        style={box}
        className={cn('shrink-0 rounded-full object-cover', className)}
        draggable={false}
        onError={() => setFailedUrl(own)}
      />
    );
  }
  const initials = initialsOf(name);
  return (
    <span
      // A picture made of letters: named as the person, its letters are not words to read out.
      role="img"
      aria-label={name?.trim() || 'Account'}
      data-testid="avatar-fallback"
      style={{ ...box, fontSize: Math.max(9, Math.round(size * 0.4)) }}
      className={cn('flex shrink-0 items-center justify-center rounded-full bg-blue-600 font-semibold text-white', className)}
    >
      {initials || <User size={Math.round(size * 0.6)} aria-hidden="true" />}
    </span>
  );
}
