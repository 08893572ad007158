import { createContext, useContext } from 'react';

// Whether the strip is shown: rows measure their texts only while it is.
export const StripVisibleContext = createContext(true);

export const useStripVisible = () => useContext(StripVisibleContext);
