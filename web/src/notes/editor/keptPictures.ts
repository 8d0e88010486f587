// Every picture that enters a note is stored with it as the picture itself, a data URL: an
// address of the page that showed it (the web view's own "blob:" addresses for a pasted picture)
// dies with that page, and the note would keep a broken picture for good.

import { Fragment, Slice, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import { isLostPictureAddress } from '../../foundation/html';
import { compressImageAndGetBase64 } from '../../foundation/utils';

/** How long a picture's address may take to answer before the paste or drop goes on without it. */
export const PICTURE_FETCH_LIMIT_MS = 10_000;

/**
 * The picture at `address` as the note keeps it: a data URL stays as it is; anything else is read
 * and reduced as pasted pictures are. A web address that cannot be read stays an address (the
 * web may still have it); a page's own address that cannot be read is no picture at all (null).
 */
export async function pictureToKeep(address: string): Promise<string | null> {
  if (address.startsWith('data:')) return address;
  try {
    const response = await fetch(address, { signal: AbortSignal.timeout(PICTURE_FETCH_LIMIT_MS) });
    if (!response.ok) throw new Error(String(response.status));
    const kept = await compressImageAndGetBase64(await response.blob());
    if (!kept) throw new Error('the picture could not be read');
    return kept;
  } catch (error) {
    if (isLostPictureAddress(address)) {
      console.error('Paste image error', error);
      return null;
    }
    console.warn('Failed to convert web image to base64, using raw URL instead:', error);
    return address;
  }
}

function forEachPicture(fragment: Fragment, visit: (node: ProseMirrorNode) => void): void {
  fragment.forEach((node) => {
    if (node.type.name === 'image') visit(node);
    else forEachPicture(node.content, visit);
  });
}

/** The sources of the pictures in a slice that are not the pictures themselves yet. */
export function addressesToKeep(slice: Slice): string[] {
  const found = new Set<string>();
  forEachPicture(slice.content, (node) => {
    const src = String(node.attrs.src ?? '');
    if (src && !src.startsWith('data:')) found.add(src);
  });
  return [...found];
}

function replacePictures(fragment: Fragment, kept: ReadonlyMap<string, string | null>): Fragment {
  const nodes: ProseMirrorNode[] = [];
  fragment.forEach((node) => {
    if (node.type.name !== 'image') {
      nodes.push(node.isLeaf ? node : node.copy(replacePictures(node.content, kept)));
      return;
    }
    const src = kept.get(String(node.attrs.src ?? ''));
    if (src === null) return;
    nodes.push(src === undefined ? node : node.type.create({ ...node.attrs, src }, null, node.marks));
  });
  return Fragment.fromArray(nodes);
}

/** The slice with each picture's source replaced by what `kept` gives for it; a null drops it. */
export function withKeptPictures(slice: Slice, kept: ReadonlyMap<string, string | null>): Slice {
  return new Slice(replacePictures(slice.content, kept), slice.openStart, slice.openEnd);
}

/** Reads every address once; answers the source each one is kept as. */
export async function keepPictures(addresses: readonly string[]): Promise<Map<string, string | null>> {
  const kept = await Promise.all(addresses.map((address) => pictureToKeep(address)));
  return new Map(addresses.map((address, i) => [address, kept[i]]));
}
