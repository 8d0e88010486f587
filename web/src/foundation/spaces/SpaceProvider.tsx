import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { readUserJson, readUserValue, removeUserValue, USER_KEYS, writeUserJson, writeUserValue } from '../storage';
import { useUserScope } from '../userScope';
import { generateId } from '../utils';

/** A named group of notes. */
export interface Space {
  /** "work" and "personal" for the built-ins, a random UUID for the user's own. */
  id: string;
  name: string;
  /** One emoji. */
  icon: string;
  /** A palette colour such as "blue-500". */
  color: string;
  /** Built-in spaces cannot be deleted. */
  isDefault: boolean;
}

export const BUILT_IN_SPACES: readonly Space[] = [
  { id: 'work', name: 'Work', icon: '💼', color: 'blue-500', isDefault: true },
  { id: 'personal', name: 'Personal', icon: '🏠', color: 'emerald-500', isDefault: true },
];

export interface SpaceContextValue {
  spaces: Space[];
  /** The active space's id, or null for all spaces. */
  activeSpaceId: string | null;
  setActiveSpaceId: (id: string | null) => void;
  addSpace: (space: Omit<Space, 'id'>) => void;
  updateSpace: (id: string, patch: Partial<Space>) => void;
  deleteSpace: (id: string) => void;
}

const SpaceContext = createContext<SpaceContextValue | null>(null);

function isSpace(value: unknown): value is Space {
  const space = value as Space;
  return typeof space === 'object' && space !== null && typeof space.id === 'string' && typeof space.name === 'string';
}

/** The stored list, or the built-ins when it is missing or unusable. */
function readSpaces(storageId: string): Space[] {
  const stored = readUserJson(USER_KEYS.spaces, storageId);
  if (Array.isArray(stored) && stored.every(isSpace)) return stored;
  return BUILT_IN_SPACES.map((space) => ({ ...space }));
}

export function SpaceProvider({ children }: { children: ReactNode }) {
  const { storageId } = useUserScope();
  // Read before anything is written, so one account's list never lands under another's key.
  const [spaces, setSpaces] = useState<Space[]>(() => readSpaces(storageId));
  const [activeSpaceId, setActiveSpaceId] = useState<string | null>(
    () => readUserValue(USER_KEYS.activeSpace, storageId) || null,
  );

  useEffect(() => {
    writeUserJson(USER_KEYS.spaces, storageId, spaces);
  }, [spaces, storageId]);

  useEffect(() => {
    if (activeSpaceId) writeUserValue(USER_KEYS.activeSpace, storageId, activeSpaceId);
    else removeUserValue(USER_KEYS.activeSpace, storageId);
  }, [activeSpaceId, storageId]);

  const addSpace = useCallback((space: Omit<Space, 'id'>) => {
    setSpaces((current) => [...current, { ...space, id: generateId() }]);
  }, []);

  const updateSpace = useCallback((id: string, patch: Partial<Space>) => {
    setSpaces((current) => current.map((space) => (space.id === id ? { ...space, ...patch } : space)));
  }, []);

  const deleteSpace = useCallback(
    (id: string) => {
      const target = spaces.find((space) => space.id === id);
      if (!target || target.isDefault) return;
      setSpaces((current) => current.filter((space) => space.id !== id));
      // Deleting the active space leaves the user on all spaces. Notes keep their space id.
      setActiveSpaceId((active) => (active === id ? null : active));
    },
    [spaces],
  );

  const value = useMemo(
    () => ({ spaces, activeSpaceId, setActiveSpaceId, addSpace, updateSpace, deleteSpace }),
    [spaces, activeSpaceId, addSpace, updateSpace, deleteSpace],
  );
  return <SpaceContext.Provider value={value}>{children}</SpaceContext.Provider>;
}

export function useSpaces(): SpaceContextValue {
  const context = useContext(SpaceContext);
  if (!context) throw new Error('useSpaces must be used within a SpaceProvider');
  return context;
}
