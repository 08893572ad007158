import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import ServiceCatalogView from './ServiceCatalogView.jsx';
import ServiceTilesRow, { platformsShown } from './ServiceTilesRow.jsx';

const pickPlatforms = (s) => ({
  tmdbApiKey: s.tmdbApiKey, streamingCatalogsEnabled: s.streamingCatalogsEnabled, enabledStreamingServices: s.enabledStreamingServices,
});

/**
 * The catalogue over the page. It sits beside the page's box rather than in
 * it and holds the focus, so that Escape closes it instead of reaching the
 * page's own Back.
 */
function Overlay({ service, onClose, onOpenItem }) {
  const box = useRef(null);
  useEffect(() => { box.current?.focus(); }, []);
  return (
    <div className="svc-overlay" ref={box} tabIndex={-1}
      onKeyDown={(event) => {
        if (event.key !== 'Escape') return;
        event.preventDefault();
        onClose();
      }}>
      <ServiceCatalogView service={service} onBack={onClose}
        onItemClick={(item) => {
          onClose();
          onOpenItem?.(item);
        }} />
    </div>
  );
}

/**
 * The streaming platforms row of an addon page's home: a tile opens the
 * service's catalogue over the page (`pageSelector` finds the page's box),
 * all pills kept; a title opens through `onOpenItem`.
 */
export default function StremioServiceRail({ onOpenItem, pageSelector = '.strem-page' }) {
  const settings = useSettingsStore(useShallow(pickPlatforms));
  const [service, setService] = useState(null);
  const anchor = useRef(null);
  if (!platformsShown(settings)) return null;
  const host = service ? anchor.current?.closest(pageSelector)?.parentElement ?? null : null;
  return (
    <div ref={anchor}>
      <ServiceTilesRow services={settings.enabledStreamingServices} onClick={setService} />
      {host && createPortal(<Overlay service={service} onClose={() => setService(null)} onOpenItem={onOpenItem} />, host)}
    </div>
  );
}
