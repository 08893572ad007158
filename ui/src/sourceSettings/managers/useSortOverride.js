import { useEffect, useState } from 'react';
import { libraryAccess } from '../../library/access/index.js';

const OVERRIDES_EVENT = 'kemra:category-sort-overrides-changed';

/** Whether the owner's category order is unlocked from the alphabetical order, and its switch. */
export function useSortOverride(ownerId, access = libraryAccess) {
  const [customized, setCustomized] = useState(() => access.isCategoryOrderCustomized(ownerId));
  useEffect(() => {
    const update = () => setCustomized(access.isCategoryOrderCustomized(ownerId));
    update();
    window.addEventListener(OVERRIDES_EVENT, update);
    return () => window.removeEventListener(OVERRIDES_EVENT, update);
  }, [ownerId, access]);
  return [customized, (on) => access.setCategoryOrderCustomized(ownerId, on)];
}
