import { useEffect, useState } from 'react';
import { fetchCatalog, peekCatalog } from './services.js';

const metasOf = (result) => (Array.isArray(result?.metas) ? result.metas.filter((meta) => meta?.id) : []);

/**
 * One catalog's titles, `limit` of them: a result already cached shows at
 * once; otherwise `loading` until it arrives. A failure is an empty list.
 */
export function useCatalog(addon, type, id, extra) {
  const key = JSON.stringify([addon?.baseUrl, type, id, extra]);
  const [state, setState] = useState({ key: null, metas: [], loading: true });
  const cached = state.key === key ? null : peekCatalog(addon?.baseUrl, type, id, extra);
  useEffect(() => {
    let live = true;
    if (!addon?.baseUrl) return undefined;
    const hit = peekCatalog(addon.baseUrl, type, id, extra);
    if (hit) {
      setState({ key, metas: metasOf(hit), loading: false });
      return undefined;
    }
    setState({ key, metas: [], loading: true });
    Promise.resolve()
      .then(() => fetchCatalog(addon.baseUrl, type, id, extra))
      .then((result) => live && setState({ key, metas: metasOf(result), loading: false }))
      .catch(() => live && setState({ key, metas: [], loading: false }));
    return () => {
      live = false;
    };
    // `key` stands for the address and its extra arguments.
  }, [key]);
  if (cached) return { metas: metasOf(cached), loading: false };
  if (state.key !== key) return { metas: [], loading: Boolean(addon?.baseUrl) };
  return { metas: state.metas, loading: state.loading };
}
