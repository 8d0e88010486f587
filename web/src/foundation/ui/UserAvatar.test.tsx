import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { DEFAULT_AVATAR_URL } from '../auth/AuthProvider';
import { initialsOf, UserAvatar } from './UserAvatar';

describe('initialsOf', () => {
  it.each([
    ['Ada Lovelace', 'AL'],
    ['ada', 'A'],
    ['  Grace   Brewster Murray Hopper ', 'GH'],
    ['Émile Zola', 'ÉZ'],
    ['"Bob" (work)', 'BW'],
    ['42 7', ''],
    ['', ''],
    [null, ''],
  ])('%j gives %j', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });
});

describe('UserAvatar', () => {
  it('shows the picture until it fails to load, then the initials', () => {
    const { container } = render(<UserAvatar photoURL="https://pictures.example/ada.png" name="Ada Lovelace" size={20} />);
    const picture = container.querySelector('img')!;
    expect(picture.getAttribute('src')).toBe('https://pictures.example/ada.png');
    fireEvent.error(picture);
    expect(container.querySelector('img')).toBeNull();
    expect(screen.getByTestId('avatar-fallback').textContent).toBe('AL');
  });

  it.each([
    ['no picture', null, 'Ada', 'A'],
    ['the stock picture, which is nobody\'s own and needs the network', DEFAULT_AVATAR_URL, 'Ada', 'A'],
    ['no picture and no name: a person icon', null, '', ''],
  ])('%s: no request, the fall-back', (_, photoURL, name, text) => {
    const { container } = render(<UserAvatar photoURL={photoURL} name={name} size={96} />);
    expect(container.querySelector('img')).toBeNull();
    const fallback = screen.getByTestId('avatar-fallback');
    expect(fallback.textContent).toBe(text);
    expect(fallback.querySelector('svg') !== null).toBe(text === '');
  });
});
