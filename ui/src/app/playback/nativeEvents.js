import { useEffect, useRef } from 'react';
import { listen } from '../../shell/event.js';

/**
 * Subscribes to native events while mounted. A subscription that completes
 * after unmount is released at once; a failed one leaves the feature inactive.
 */
export function useNativeEvents(handlers) {
  const ref = useRef(handlers);
  ref.current = handlers;
  const names = Object.keys(handlers).join('\n');

  useEffect(() => {
    let active = true;
    const releases = [];
    for (const name of names.split('\n').filter(Boolean)) {
      listen(name, (event) => ref.current[name]?.(event?.payload, event)).then(
        (release) => {
          if (active) releases.push(release);
          else release().catch(() => {});
        },
        () => {},
      );
    }
    return () => {
      active = false;
      for (const release of releases) release().catch(() => {});
    };
  }, [names]);
}
