import { createContext, useCallback, useContext, useMemo, useState } from 'react';

const DataVersionContext = createContext({ version: 0, incrementVersion: () => {} });

/** One data version for the whole page: bumping it makes the source-list hooks read the list again. */
export function DataVersionProvider({ children }) {
  const [version, setVersion] = useState(0);
  const incrementVersion = useCallback(() => setVersion((value) => value + 1), []);
  const value = useMemo(() => ({ version, incrementVersion }), [version, incrementVersion]);
  return <DataVersionContext.Provider value={value}>{children}</DataVersionContext.Provider>;
}

export const useDataVersion = () => useContext(DataVersionContext);
