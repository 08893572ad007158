/**
 * The on-demand area's local tab: hosts the local library screen (the page's
 * `Local` slot) on the Movies or the Series page, locked to that page's type.
 * The page's search field filters it; a title the catalogue knows opens in
 * the page's detail view.
 */
export default function LocalLibraryTabHost({ Local, type, search, onSearch, onPlay, onOpenDetail }) {
  if (!Local) return null;
  return (
    <Local
      initialFilter={type === 'series' ? 'series' : 'movies'}
      lockFilter
      searchQuery={search}
      onSearchChange={onSearch}
      onPlayVod={(request) => onPlay(request)}
      onOpenDetail={onOpenDetail}
    />
  );
}
