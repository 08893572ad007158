import { useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import ServiceCatalogView from './ServiceCatalogView.jsx';
import ServiceTilesRow, { platformsShown } from './ServiceTilesRow.jsx';

const pickPlatforms = (s) => ({
  tmdbApiKey: s.tmdbApiKey, streamingCatalogsEnabled: s.streamingCatalogsEnabled, enabledStreamingServices: s.enabledStreamingServices,
});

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
  const page = service ? anchor.current?.closest(pageSelector) ?? null : null;
  return (
    <div ref={anchor}>
      <ServiceTilesRow services={settings.enabledStreamingServices} onClick={setService} />
      {page && createPortal(
        <div className="svc-overlay">
          <ServiceCatalogView service={service} onBack={() => setService(null)}
            onItemClick={(item) => {
              setService(null);
              onOpenItem?.(item);
            }} />
        </div>,
        page,
      )}
    </div>
  );
}
