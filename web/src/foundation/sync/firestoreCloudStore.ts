import { doc, onSnapshot, type DocumentData, type Firestore } from 'firebase/firestore';
import {
  doc as liteDoc,
  getDoc,
  runTransaction,
  serverTimestamp,
  setDoc,
  type Firestore as LiteFirestore,
} from 'firebase/firestore/lite';
import type { CloudStore, SyncDocument, SyncDocumentFields } from './cloudStore';

// The cloud store on Cloud Firestore. Single reads and writes go through the light client (plain
// requests, no connection kept); live changes come through the full client, which listens by
// long polling. A device's own write therefore reaches its subscription only as a server snapshot.

function toSyncDocument(data: DocumentData): SyncDocument {
  const stamp = data.updatedAt as { toMillis?: () => number } | null | undefined;
  const document: SyncDocument = {
    payload: data.payload,
    updatedAt: typeof stamp?.toMillis === 'function' ? stamp.toMillis() : null,
  };
  if (typeof data.deletedIds === 'object' && data.deletedIds !== null) document.deletedIds = data.deletedIds;
  return document;
}

export function createFirestoreCloudStore(full: Firestore, lite: LiteFirestore): CloudStore {
  return {
    async mergeSyncDocument(path, payload) {
      await setDoc(liteDoc(lite, path.join('/')), { payload, updatedAt: serverTimestamp() }, { merge: true });
    },
    async transactSyncDocument(path, update) {
      const ref = liteDoc(lite, path.join('/'));
      // The SDK runs the function again when the document changed before the commit.
      return runTransaction(lite, async (transaction) => {
        const snapshot = await transaction.get(ref);
        const current = snapshot.exists() ? toSyncDocument(snapshot.data()) : null;
        const fields: SyncDocumentFields = update(current);
        transaction.set(ref, { ...fields, updatedAt: serverTimestamp() }, { mergeFields: [...Object.keys(fields), 'updatedAt'] });
        return { ...(current ?? { payload: null }), ...fields, updatedAt: null };
      });
    },
    async readSyncDocument(path) {
      const snapshot = await getDoc(liteDoc(lite, path.join('/')));
      return snapshot.exists() ? toSyncDocument(snapshot.data()) : null;
    },
    listenSyncDocument(path, onChange, onError) {
      return onSnapshot(
        doc(full, path.join('/')),
        (snapshot) => onChange(snapshot.exists() ? toSyncDocument(snapshot.data()) : null),
        onError,
      );
    },
  };
}
