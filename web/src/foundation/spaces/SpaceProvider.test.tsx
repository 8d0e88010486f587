import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { UserScopeProvider } from '../userScope';
import { SpaceProvider, useSpaces, type SpaceContextValue } from './SpaceProvider';

let current: SpaceContextValue;
function Probe() {
  current = useSpaces();
  return null;
}

function renderSpaces(uid = 'u1') {
  return render(
    <UserScopeProvider uid={uid}>
      <SpaceProvider>
        <Probe />
      </SpaceProvider>
    </UserScopeProvider>,
  );
}

const storedSpaces = () => JSON.parse(localStorage.getItem('pivra-spaces_u1') ?? 'null');
const builtIns = [
  { id: 'work', name: 'Work', icon: '💼', color: 'blue-500', isDefault: true },
  { id: 'personal', name: 'Personal', icon: '🏠', color: 'emerald-500', isDefault: true },
];
const own = { name: 'Side project', icon: '🚀', color: 'blue-500', isDefault: false };

afterEach(() => localStorage.clear());

it('useSpaces outside its provider fails with the fixed message', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => render(<Probe />)).toThrow('useSpaces must be used within a SpaceProvider');
});

describe('the stored list', () => {
  it.each([
    ['missing', null],
    ['unparsable', '[{"id": "work", '],
    ['not a list', '{"id":"work"}'],
    ['a list of something else', '[1, 2]'],
  ])('%s: the built-ins are used and written over it, with all spaces active', (_, stored) => {
    if (stored !== null) localStorage.setItem('pivra-spaces_u1', stored);
    renderSpaces();
    expect(current.spaces).toEqual(builtIns);
    expect(current.activeSpaceId).toBeNull();
    expect(storedSpaces()).toEqual(builtIns);
    expect(localStorage.getItem('pivra-active-space_u1')).toBeNull();
  });

  it("an account's own list and active space are read back", () => {
    const list = [...builtIns, { ...own, id: 'abc' }];
    localStorage.setItem('pivra-spaces_u1', JSON.stringify(list));
    localStorage.setItem('pivra-active-space_u1', 'abc');
    renderSpaces();
    expect(current.spaces).toEqual(list);
    expect(current.activeSpaceId).toBe('abc');
  });
});

it('built-in spaces cannot be deleted', () => {
  renderSpaces();
  act(() => current.setActiveSpaceId('work'));
  act(() => current.deleteSpace('work'));
  act(() => current.deleteSpace('personal'));
  expect(current.spaces).toEqual(builtIns);
  expect(current.activeSpaceId).toBe('work');
});

it('deleting the active space falls back to all spaces and removes the stored choice', () => {
  renderSpaces();
  act(() => current.addSpace(own));
  const id = current.spaces[2].id;
  act(() => current.setActiveSpaceId(id));
  expect(localStorage.getItem('pivra-active-space_u1')).toBe(id);

  act(() => current.deleteSpace(id));
  expect(current.spaces).toEqual(builtIns);
  expect(current.activeSpaceId).toBeNull();
  expect(localStorage.getItem('pivra-active-space_u1')).toBeNull();
  expect(storedSpaces()).toEqual(builtIns);
});

it('deleting another space keeps the active one', () => {
  renderSpaces();
  act(() => current.addSpace(own));
  act(() => current.setActiveSpaceId('personal'));
  act(() => current.deleteSpace(current.spaces[2].id));
  expect(current.activeSpaceId).toBe('personal');
});

it('the same name added twice gives two spaces with their own ids; updates touch one space', () => {
  renderSpaces();
  act(() => current.addSpace(own));
  act(() => current.addSpace(own));
  const [first, second] = current.spaces.slice(2);
  expect(first.id).not.toBe(second.id);
  expect(first.id).toMatch(/^[0-9a-f-]{36}$/);

  act(() => current.updateSpace(first.id, { name: 'Renamed', icon: '📚' }));
  expect(current.spaces[2]).toEqual({ ...own, id: first.id, name: 'Renamed', icon: '📚' });
  expect(current.spaces[3]).toEqual(second);
  expect(storedSpaces()[2].name).toBe('Renamed');
});
