// The cloud copy of the user's stores. The stores call these functions and never talk to the
// database themselves, so the cloud side can change without touching them.

export type SyncCollection = 'notes' | 'settings' | 'dictionary';

/**
 * Pushes one collection's whole data as its cloud document. Never throws; the outcome is reported
 * through "pivra-sync-status". Until the database side is in place nothing leaves the device.
 */
export async function pushSyncDoc(_collection: SyncCollection, _data: unknown): Promise<void> {}
