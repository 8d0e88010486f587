import { useCallback, useEffect, useRef, useState } from 'react';
import { isAiServiceConfigured, NO_BACKEND_TEXT } from '../../foundation/api/apiBase';
import { listenWindowEvent, readUserJson, USER_KEYS, writeUserJson } from '../../foundation/storage';
import type { NoteRecord } from '../../foundation/types';
import { useUserScope } from '../../foundation/userScope';
import { connectionDigests, requestNoteConnections, type NoteConnection } from './connections';

/** How long after the last save of a series the analysis runs. */
export const ANALYSIS_DELAY_MS = 15_000;
export const CONNECTIONS_ERROR = 'Failed to generate topic clusters. Please try again.';
const MIN_NOTES = 3;

function readStored(userId: string): NoteConnection[] {
  const stored = readUserJson(USER_KEYS.noteConnections, userId);
  return Array.isArray(stored) ? (stored as NoteConnection[]) : [];
}

/**
 * The user's note connections: read from storage at start, asked anew 15 s after the last save of
 * the notes, or at once on `refreshConnections`. One analysis at a time; a newer one aborts the
 * older, which then changes nothing.
 */
export function useNoteConnections(notes: readonly NoteRecord[]) {
  const userId = useUserScope().storageId;
  const [noteConnections, setNoteConnections] = useState<NoteConnection[]>(() => readStored(userId));
  const [isLoading, setIsLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latestNotes = useRef(notes);
  latestNotes.current = notes;
  const inFlight = useRef<AbortController | null>(null);
  // The digests the model last answered: a save that changed nothing the model reads (a move, a
  // raise, a sync flag) is not worth another request.
  const answeredDigests = useRef<string | null>(null);

  const run = useCallback(
    async (manual: boolean) => {
      const current = latestNotes.current;
      if (current.length < MIN_NOTES) return;
      // Without a service the stored connections stay as they are; only the user's own refresh is answered.
      if (!isAiServiceConfigured()) {
        if (manual) setError(NO_BACKEND_TEXT);
        return;
      }
      const digests = JSON.stringify(connectionDigests(current));
      if (!manual && digests === answeredDigests.current) return;
      inFlight.current?.abort();
      const controller = new AbortController();
      inFlight.current = controller;
      setIsLoading(true);
      setError(null);
      try {
        const { connections, answered } = await requestNoteConnections(current, controller.signal);
        if (controller.signal.aborted) return;
        if (!writeUserJson(USER_KEYS.noteConnections, userId, connections)) throw new Error('the connection list could not be stored');
        setNoteConnections(connections);
        answeredDigests.current = answered ? digests : null;
      } catch (failure) {
        if (controller.signal.aborted) return;
        console.error('Failed to find smart connections:', failure);
        setError(CONNECTIONS_ERROR);
      } finally {
        if (!controller.signal.aborted) {
          setIsLoading(false);
          if (inFlight.current === controller) inFlight.current = null;
        }
      }
    },
    [userId],
  );

  const refreshConnections = useCallback(() => void run(true), [run]);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = listenWindowEvent('pivra-notes-saved', () => {
      clearTimeout(timer);
      timer = setTimeout(() => void run(false), ANALYSIS_DELAY_MS);
    });
    return () => {
      stop();
      clearTimeout(timer);
    };
  }, [run]);

  useEffect(
    () => () => {
      inFlight.current?.abort();
      inFlight.current = null;
    },
    [],
  );

  return { noteConnections, refreshConnections, isLoading, error };
}
