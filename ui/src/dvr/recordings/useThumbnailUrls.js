import { useEffect, useRef, useState } from 'react';

const NONE = new Map();

/**
 * Object URLs of the recordings' thumbnails, as a Map from recording id.
 * Whenever the list changes, the recordings with an id and a thumbnail are
 * gone through in list order, one read at a time: an id that already has a
 * URL keeps it, the others have their JPEG bytes read through
 * `readThumbnail(id)` (null or a failure: no thumbnail). The URLs of
 * recordings that left the list are released after the render without them,
 * and all are released on unmount, so no URL is released while an image
 * still shows it.
 */
export function useThumbnailUrls(recordings, readThumbnail) {
  const [urls, setUrls] = useState(NONE);
  const read = useRef(readThumbnail);
  read.current = readThumbnail;
  // The URLs this hook owns, the ids of the latest list, and the queue of
  // passes: a new pass waits for the one before, which stops at its next step.
  const held = useRef(new Map());
  const listed = useRef(new Set());
  const queue = useRef(Promise.resolve());
  const mounted = useRef(false);

  useEffect(() => {
    mounted.current = true;
    const owned = held.current;
    return () => {
      mounted.current = false;
      for (const url of owned.values()) URL.revokeObjectURL(url);
      owned.clear();
    };
  }, []);

  useEffect(() => {
    const owned = held.current;
    listed.current = new Set(recordings.map((recording) => recording.id));
    let released = false;
    for (const [id, url] of owned) {
      if (listed.current.has(id)) continue;
      owned.delete(id);
      URL.revokeObjectURL(url);
      released = true;
    }
    if (released) setUrls(new Map(owned));

    const pass = { stopped: false };
    const wanted = recordings.filter((recording) => recording.id != null && recording.thumbnail_path);
    const fill = async () => {
      for (const { id } of wanted) {
        if (pass.stopped || !mounted.current) return;
        if (owned.has(id)) continue;
        let bytes = null;
        try {
          bytes = await read.current(id);
        } catch {
          // Shown without a thumbnail.
        }
        // Kept when the recording is still listed, even if a newer pass has begun.
        if (!mounted.current || !bytes || !listed.current.has(id) || owned.has(id)) continue;
        owned.set(id, URL.createObjectURL(new Blob([bytes], { type: 'image/jpeg' })));
        setUrls(new Map(owned));
      }
    };
    queue.current = queue.current.then(fill);
    return () => {
      pass.stopped = true;
    };
  }, [recordings]);

  return urls;
}
