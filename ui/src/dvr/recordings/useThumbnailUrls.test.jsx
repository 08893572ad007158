import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import { useThumbnailUrls } from './useThumbnailUrls.js';

// Object URLs as names the test can follow: "url-1", "url-2", ...
let made;
let revoked;
beforeEach(() => {
  made = [];
  revoked = [];
  URL.createObjectURL = vi.fn((blob) => {
    made.push(blob);
    return `url-${made.length}`;
  });
  URL.revokeObjectURL = vi.fn((url) => revoked.push(url));
});
afterEach(() => {
  delete URL.createObjectURL;
  delete URL.revokeObjectURL;
});

const rec = (id, thumbnail = `/thumbs/${id}.jpg`) => ({ id, thumbnail_path: thumbnail });

/** A thumbnail reader whose answers the test gives, one pending read per id. */
function pendingReads() {
  const pending = new Map();
  const asked = [];
  const read = (id) => new Promise((resolve, reject) => {
    asked.push(id);
    pending.set(id, { resolve, reject });
  });
  const answer = async (id, value) => {
    await waitFor(() => expect(pending.has(id)).toBe(true));
    await act(async () => {
      if (value instanceof Error) pending.get(id).reject(value);
      else pending.get(id).resolve(value);
      pending.delete(id);
    });
  };
  return { read, asked, answer };
}

const bytes = () => new Uint8Array([0xff, 0xd8, 0xff]);

describe('thumbnail URLs', () => {
  it('reads in list order one at a time, skips rows without an id or thumbnail, and reuses a URL per id', async () => {
    const reads = pendingReads();
    const list = [rec(3), rec(null), rec(4, null), rec(1), rec(2)];
    const { result, rerender } = renderHook(({ recordings }) => useThumbnailUrls(recordings, reads.read), {
      initialProps: { recordings: list },
    });

    await waitFor(() => expect(reads.asked).toEqual([3]));
    await reads.answer(3, bytes());
    await waitFor(() => expect(reads.asked).toEqual([3, 1]));
    await reads.answer(1, null);
    await reads.answer(2, new Error('gone'));

    expect([...result.current]).toEqual([[3, 'url-1']]);
    expect(made[0].type).toBe('image/jpeg');

    // A reload with the same recordings in a new order reads only those still without a thumbnail.
    rerender({ recordings: [rec(2), rec(1), rec(3)] });
    await reads.answer(2, bytes());
    await reads.answer(1, bytes());
    expect(reads.asked).toEqual([3, 1, 2, 2, 1]);
    expect(Object.fromEntries(result.current)).toEqual({ 3: 'url-1', 2: 'url-2', 1: 'url-3' });
    expect(revoked).toEqual([]);
  });

  it('releases the URLs of recordings that left, all of them on unmount, and makes none after it', async () => {
    const reads = pendingReads();
    const { result, rerender, unmount } = renderHook(({ recordings }) => useThumbnailUrls(recordings, reads.read), {
      initialProps: { recordings: [rec(1), rec(2), rec(3)] },
    });
    await reads.answer(1, bytes());
    await reads.answer(2, bytes());
    await reads.answer(3, bytes());
    expect(result.current.size).toBe(3);

    rerender({ recordings: [rec(3), rec(5)] });
    expect(revoked.sort()).toEqual(['url-1', 'url-2']);
    expect([...result.current.keys()]).toEqual([3]);

    // A read that answers after unmount makes no URL.
    await waitFor(() => expect(reads.asked.at(-1)).toBe(5));
    unmount();
    expect(revoked.sort()).toEqual(['url-1', 'url-2', 'url-3']);
    await reads.answer(5, bytes());
    expect(made).toHaveLength(3);
  });

  it('keeps a thumbnail that arrives after the list changed when its recording is still listed', async () => {
    const reads = pendingReads();
    const { result, rerender } = renderHook(({ recordings }) => useThumbnailUrls(recordings, reads.read), {
      initialProps: { recordings: [rec(1), rec(2)] },
    });
    await waitFor(() => expect(reads.asked).toEqual([1]));
    rerender({ recordings: [rec(1)] });
    await reads.answer(1, bytes());
    // The superseded pass stops; the new one finds 1 done and reads nothing more.
    await waitFor(() => expect([...result.current]).toEqual([[1, 'url-1']]));
    expect(reads.asked).toEqual([1]);
  });
});
