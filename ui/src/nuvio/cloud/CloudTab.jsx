import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatCloudSize, itemKey } from './cloudApi.js';
import { cloudLibraryEnabled, cloudProviderKeys, useCloudLibraryStore } from './store.js';

const ALL = '';
const LOGOS = { torbox: 'https://torbox.app/favicon.ico', premiumize: 'https://www.premiumize.me/favicon.ico' };
const openSettings = () => window.dispatchEvent(new CustomEvent('open-settings', { detail: { tab: 'nuvio' } }));

const playableFiles = (item) => item.files.filter((file) => file.playable);

/** The file hand-over to the player, as a stream of the provider. */
export function cloudPlayDetail(item, file, url) {
  return {
    stream: {
      url, name: file.name, title: file.name, addonName: item.providerName, behaviorHints: { filename: file.name, videoSize: file.sizeBytes ?? undefined },
    },
    meta: { id: `cloud:${item.providerId}:${item.type}:${item.id}`, type: 'movie', name: item.name },
    episodeVideo: null,
    isNuvio: true,
  };
}

// The provider's logo; its initial when the logo cannot load.
function Logo({ item }) {
  const [failed, setFailed] = useState(false);
  if (failed || !LOGOS[item.providerId]) {
    return <span className="nuvio-cloud__logo is-letter" aria-hidden="true">{item.providerName.charAt(0)}</span>;
  }
  return <img className="nuvio-cloud__logo" src={LOGOS[item.providerId]} alt="" onError={() => setFailed(true)} />;
}

function Skeleton() {
  return <div className="nuvio-cloud__skeleton" aria-hidden="true">{[0, 1, 2].map((index) => <span key={index} />)}</div>;
}

function Notice({ title, text, action, onAction }) {
  return (
    <div className="nuvio-cloud__notice">
      <h3>{title}</h3>
      <p className="nuvio-muted">{text}</p>
      <button type="button" className="nuvio-button is-primary" onClick={onAction}>{action}</button>
    </div>
  );
}

function CloudRow({ item, onPlay, onPick }) {
  const { t } = useTranslation('nuvio');
  const playable = playableFiles(item);
  const fileLine = playable.length === 1 ? playable[0].name
    : playable.length > 1 ? t('cloud.fileCount', { count: playable.length }) : t('cloud.noPlayable');
  const percent = item.progressFraction === null ? null : Math.round(item.progressFraction * 100);
  const status = [item.status, formatCloudSize(item.sizeBytes), percent === null ? '' : `${percent}%`].filter(Boolean).join(' • ')
    || (playable.length === 0 ? t('cloud.noPlayable') : t('cloud.ready'));
  const open = () => {
    if (playable.length === 1) onPlay(item, playable[0]);
    else if (playable.length > 1) onPick(item);
  };
  return (
    <li>
      <button type="button" className="nuvio-cloud__row" onClick={open} aria-disabled={playable.length === 0}>
        <Logo item={item} />
        <span className="nuvio-cloud__text">
          <strong>{item.name}</strong>
          <span className="nuvio-muted">{[item.providerName, t(`cloud.types.${item.type}`), fileLine].join(' • ')}</span>
          <span className="nuvio-muted nuvio-small">{status}</span>
          {item.progressFraction !== null && item.progressFraction < 0.999 && (
            <span className="nuvio-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
              <span style={{ width: `${percent}%` }} />
            </span>
          )}
        </span>
      </button>
    </li>
  );
}

function FilePicker({ item, onPlay, onClose }) {
  const { t } = useTranslation('nuvio');
  return (
    <div className="modal-backdrop confirm-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal confirm-dialog nuvio-cloud__picker" role="dialog" aria-modal="true" aria-labelledby="nuvio-cloud-pick"
        onMouseDown={(event) => event.stopPropagation()}>
        <h2 id="nuvio-cloud-pick">{t('cloud.selectFile')}</h2>
        <ul>
          {playableFiles(item).map((file) => (
            <li key={file.id ?? file.name}>
              <button type="button" className="nuvio-cloud__file" onClick={() => { onClose(); onPlay(item, file); }}>
                <span>{file.name}</span>
                <span className="nuvio-muted">{formatCloudSize(file.sizeBytes)}</span>
              </button>
            </li>
          ))}
        </ul>
        <div className="confirm-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>{t('cloud.cancel')}</button>
        </div>
      </div>
    </div>
  );
}

/**
 * The profile's TorBox and Premiumize files: provider and type chips, a
 * search, and a row per item that plays its file through the player.
 * `settings` is the profile's settings blob; `onError(text)` tells a failure.
 */
export default function CloudTab({ settings, onError }) {
  const { t } = useTranslation('nuvio');
  const state = useCloudLibraryStore();
  const keys = useMemo(() => cloudProviderKeys(settings), [settings]);
  const enabled = cloudLibraryEnabled(settings);
  const [provider, setProvider] = useState(ALL);
  const [type, setType] = useState(ALL);
  const [search, setSearch] = useState('');
  const [picking, setPicking] = useState(null);
  useEffect(() => {
    useCloudLibraryStore.getState().load(keys, enabled);
  }, [keys, enabled]);

  if (!state.isLoaded) return <Skeleton />;
  if (!state.isEnabled || !enabled) {
    return <Notice title={t('cloud.disabledTitle')} text={t('cloud.disabledText')} action={t('cloud.openSettings')} onAction={openSettings} />;
  }
  if (Object.keys(keys).length === 0) {
    return <Notice title={t('cloud.connectTitle')} text={t('cloud.connectText')} action={t('cloud.connect')} onAction={openSettings} />;
  }
  const refresh = () => useCloudLibraryStore.getState().refresh(keys, enabled);
  const play = async (item, file) => {
    try {
      const url = await useCloudLibraryStore.getState().resolvePlayback(keys[item.providerId], item, file);
      window.dispatchEvent(new CustomEvent('kemra:stremio-play', { detail: cloudPlayDetail(item, file, url) }));
    } catch (failure) {
      onError?.(failure?.message || t('cloud.playFailed'));
    }
  };
  const providers = state.providers.filter((entry) => provider === ALL || entry.providerId === provider);
  const text = search.trim().toLowerCase();
  const matchesText = (item) => !text || item.name.toLowerCase().includes(text) || item.files.some((file) => file.name.toLowerCase().includes(text));
  const byProvider = providers.flatMap((entry) => entry.items).filter(matchesText);
  const types = [...new Set(byProvider.map((item) => item.type))];
  const items = byProvider.filter((item) => type === ALL || item.type === type);
  const anyItems = state.providers.some((entry) => entry.items.length > 0);
  const failed = providers.filter((entry) => entry.errorMessage && entry.items.length === 0);
  const chip = (active, label, onClick) => (
    <button key={label} type="button" className={`nuvio-chip${active ? ' is-active' : ''}`} aria-pressed={active} onClick={onClick}>{label}</button>
  );
  return (
    <div className="nuvio-cloud">
      <div className="nuvio-toolbar">
        {chip(provider === ALL, t('cloud.allProviders'), () => setProvider(ALL))}
        {state.providers.map((entry) => chip(provider === entry.providerId, entry.providerName, () => setProvider(entry.providerId)))}
        {types.length > 1 && chip(type === ALL, t('cloud.allTypes'), () => setType(ALL))}
        {types.length > 1 && types.map((value) => chip(type === value, t(`cloud.types.${value}`), () => setType(value)))}
        <button type="button" className="nuvio-button" disabled={state.isRefreshing} onClick={refresh}>{t('cloud.refresh')}</button>
        <input type="search" value={search} placeholder={t('cloud.search')} aria-label={t('cloud.search')}
          onChange={(event) => setSearch(event.target.value)} />
      </div>
      {failed.map((entry) => (
        <div key={entry.providerId} className="nuvio-cloud__failure" role="alert">
          <strong>{t('cloud.failedTitle', { provider: entry.providerName })}</strong>
          <span>{entry.errorMessage}</span>
          <button type="button" className="nuvio-button" onClick={refresh}>{t('cloud.retry')}</button>
        </div>
      ))}
      {items.length === 0 && state.isRefreshing && <Skeleton />}
      {items.length === 0 && !state.isRefreshing && (
        <div className="nuvio-cloud__notice">
          <h3>{anyItems ? t('cloud.noneFound') : t('cloud.empty')}</h3>
          <p className="nuvio-muted">{t('cloud.emptyText')}</p>
          <button type="button" className="nuvio-button" onClick={refresh}>{t('cloud.retry')}</button>
        </div>
      )}
      {items.length > 0 && (
        <ul className="nuvio-cloud__list">
          {items.map((item) => <CloudRow key={itemKey(item)} item={item} onPlay={play} onPick={setPicking} />)}
        </ul>
      )}
      <p className="nuvio-muted nuvio-small">{t('cloud.note')}</p>
      {picking && <FilePicker item={picking} onPlay={play} onClose={() => setPicking(null)} />}
    </div>
  );
}
