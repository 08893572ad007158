import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { badgeColors, fileSizeBadge } from '../../addons/index.js';
import {
  addonStreams, cacheKey, cachedStreams, dropStreams, storeStreams, streamUrl,
} from './streams.js';
import './sourcePicker.css';

function Badge({ badge }) {
  if (badge.imageUrl) return <img className="sp-badge-image" src={badge.imageUrl} alt={badge.label} title={badge.label} />;
  const { background, foreground } = badgeColors(badge);
  return (
    <span className="sp-badge" style={{ background, color: foreground }}>
      {badge.label}
    </span>
  );
}

/** The streams every enabled addon offers for the playing item; a click hands one back. */
export default function SourcePicker({
  source = 'stremio', type, id, currentAddonName, currentUrl, compiledBadgeRules, onSelect, onClose,
  streams: service = addonStreams, now = Date.now,
}) {
  const { t } = useTranslation('player');
  const [streams, setStreams] = useState([]);
  const [loading, setLoading] = useState(false);
  const [failed, setFailed] = useState(false);
  const [filter, setFilter] = useState('all');
  const key = cacheKey(source, type, id);

  const load = useCallback(async (active, signal) => {
    const cached = cachedStreams(key, now());
    if (cached) {
      setStreams(cached);
      return;
    }
    setLoading(true);
    setFailed(false);
    try {
      const addons = await service.enabledAddons(source);
      // The further streams of the catalogue run beside the addons and end with the picker.
      const extra = service.extraStreams?.[source];
      let addonPart = [];
      let extraPart = [];
      const publish = () => { if (active()) setStreams([...addonPart, ...extraPart]); };
      const [addonAll, extraAll] = await Promise.all([
        Promise.resolve(service.fetchStreams(addons, type, id, (partial) => { addonPart = partial; publish(); })).then((found) => {
          // Shown at once when further streams are still coming.
          if (extra) {
            addonPart = found ?? [];
            publish();
          }
          return found;
        }),
        extra ? extra(type, id, { signal, onStreams: (partial) => { extraPart = partial; publish(); } }).catch(() => []) : [],
      ]);
      const all = [...(addonAll ?? []), ...(extraAll ?? [])];
      if (signal?.aborted) return;
      storeStreams(key, all, now());
      if (active()) setStreams(all);
    } catch {
      if (active()) setFailed(true);
    } finally {
      if (active()) setLoading(false);
    }
  }, [key, service, source, type, id, now]);

  const runs = useRef(null);
  const start = useCallback((active) => {
    runs.current?.abort();
    runs.current = new AbortController();
    return load(active, runs.current.signal);
  }, [load]);

  useEffect(() => {
    let live = true;
    start(() => live);
    return () => {
      live = false;
      runs.current?.abort();
    };
  }, [start]);

  const addonNames = useMemo(() => [...new Set(streams.map((stream) => stream.addonName).filter(Boolean))].sort(), [streams]);
  const shown = filter === 'all' ? streams : streams.filter((stream) => stream.addonName === filter);

  return (
    <div className="modal-backdrop" role="presentation" onMouseDown={() => onClose?.()}>
      <div className="modal source-picker" role="dialog" aria-modal="true" aria-label={t('pickerTitle')} onMouseDown={(event) => event.stopPropagation()}>
        <div className="sp-head">
          <div>
            <h3>{t('pickerTitle')}</h3>
            {currentAddonName && <span className="sp-current">{t('pickerCurrent', { name: currentAddonName })}</span>}
          </div>
          <button type="button" className="sp-icon" title={t('pickerRefresh')} aria-label={t('pickerRefresh')} onClick={() => { dropStreams(key); start(() => true); }}>⟳</button>
          <button type="button" className="sp-icon" aria-label={t('pickerClose')} onClick={() => onClose?.()}>✕</button>
        </div>
        <div className="sp-filters">
          {['all', ...addonNames].map((name) => (
            <button key={name} type="button" className={filter === name ? 'sp-filter sp-on' : 'sp-filter'} onClick={() => setFilter(name)}>
              {name === 'all' ? t('pickerAll') : name}
            </button>
          ))}
        </div>
        {loading && shown.length === 0 && <p className="sp-note">{t('pickerLoading')}</p>}
        {failed && <p className="sp-note" role="alert">{t('pickerFailed')}</p>}
        {!loading && !failed && shown.length === 0 && <p className="sp-note">{t('pickerEmpty')}</p>}
        <ul className="sp-list">
          {shown.map((stream, index) => {
            const url = streamUrl(stream);
            const playing = Boolean(url) && url === currentUrl;
            const size = fileSizeBadge(stream.behaviorHints?.videoSize);
            const badges = [...(service.matchBadges(stream, compiledBadgeRules) ?? [])];
            if (size) badges.push(size);
            return (
              <li key={`${url}-${index}`}>
                <button type="button" className={playing ? 'sp-row sp-playing' : 'sp-row'} onClick={() => onSelect?.(stream)}>
                  <span className="sp-name">{stream.name || stream.description || stream.title || t('pickerStreamNumber', { n: index + 1 })}</span>
                  {stream.addonName && <span className="sp-via">{t('pickerVia', { name: stream.addonName })}</span>}
                  <span className="sp-badges">{badges.map((badge) => <Badge key={badge.label} badge={badge} />)}</span>
                  {stream.name && stream.description && <span className="sp-description">{stream.description}</span>}
                  {stream.infoHash && (
                    <span className="sp-hash">
                      {`infoHash: ${stream.infoHash.slice(0, 16)}...`}
                      {stream.fileIdx !== undefined && stream.fileIdx !== null ? ` | fileIdx: ${stream.fileIdx}` : ''}
                    </span>
                  )}
                  {playing && <span className="sp-now">{t('pickerPlaying')}</span>}
                </button>
              </li>
            );
          })}
        </ul>
      </div>
    </div>
  );
}
