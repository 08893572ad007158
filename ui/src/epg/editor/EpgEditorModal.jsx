import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useShallow } from 'zustand/react/shallow';
import { useTranslation } from 'react-i18next';
import { useUIStore } from '../../uiState/uiStore.js';
import { db } from '../../library/index.js';
import { libraryAccess } from '../../library/access/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { epgStore } from '../epgStore.js';
import { GLOBAL_FEED_PREFIX } from '../epgContext.js';
import { readSources } from '../sources.js';
import AutomatchTab from './AutomatchTab.jsx';
import ChannelListTab from './ChannelListTab.jsx';
import ChannelTab from './ChannelTab.jsx';
import EpgSearchTab from './EpgSearchTab.jsx';
import MatchesTab from './MatchesTab.jsx';
import ProgramsTab from './ProgramsTab.jsx';
import { firstTab, offeredTabs } from './editorTabs.js';
import { applyCandidate, priorFormFields } from './automatch.js';
import { effectiveCustomName, useChannelForm } from './useChannelForm.js';
import './epgEditor.css';

const defaults = {
  store: epgStore,
  now: () => Date.now(),
  readChannel: (streamId) => db.channels.get(streamId),
  updateAlias: (streamId, alias) => libraryAccess.updateChannelsBatch([{ streamId, alias }]),
  query: (sql, params) => db.query(sql, params),
  readSources,
};

/** Source id -> name, and each global EPG link's feed reference -> its name with " (Cache)". */
async function buildSourceNames(read, links) {
  const names = new Map();
  for (const source of (await read().catch(() => null)) ?? []) names.set(String(source.id), source.name ?? String(source.id));
  for (const link of links ?? []) if (link?.id) names.set(`${GLOBAL_FEED_PREFIX}${link.id}`, `${link.name ?? link.id} (Cache)`);
  return names;
}

/**
 * The EPG editor: one channel's guide mapping, logo, offset and programmes,
 * opened for a channel, for a source, or for a list of channels.
 */
export default function EpgEditorModal({
  channel = null, sourceId = null, sourceName = null, channelList = null, channelListName = null, onClose,
  services = {},
}) {
  const { t, i18n } = useTranslation('epg');
  const { store, now, readChannel, updateAlias, query, readSources: readSourceList } = { ...defaults, ...services };
  const [openChannel, setOpenChannel] = useState(channel);
  const [tab, setTab] = useState(() => firstTab({ channel, sourceId, channelList }));
  const [programCount, setProgramCount] = useState(null);
  const [sourceNames, setSourceNames] = useState(() => new Map());
  const [epgLogo, setEpgLogo] = useState('');
  const [sourcePins, setSourcePins] = useState(0);
  const [armed, setArmed] = useState(false);
  const [worklistCount, setWorklistCount] = useState(0);
  const [matchTotal, setMatchTotal] = useState(null);
  // The tool tabs stay mounted once entered, so a run, its results and the views outlive a tab switch.
  const [visited, setVisited] = useState(() => new Set());
  const closed = useRef(false);
  useEffect(() => {
    closed.current = false;
    return () => { closed.current = true; };
  }, []);
  const isClosed = useCallback(() => closed.current, []);
  const clockFormat = useUIStore((state) => state.epgClockFormat);
  const settings = useSettingsStore(useShallow((state) => ({
    globalEpgLinks: state.globalEpgLinks,
    epgLogoDisplay: state.epgLogoDisplay,
    sourceLogoDisplayOverrides: state.sourceLogoDisplayOverrides,
    sourceLogoBackgroundOverrides: state.sourceLogoBackgroundOverrides,
    logoDefaultBackground: state.logoDefaultBackground,
  })));

  const { form, setField, patchForm, fullRow, providerName, save, saving, saved, showSaved } = useChannelForm({
    channel: openChannel, store, readChannel, updateAlias,
  });
  const effectiveSource = openChannel?.source_id ?? sourceId;
  const streamId = openChannel?.stream_id ?? null;

  useEffect(() => {
    let current = true;
    buildSourceNames(readSourceList, settings.globalEpgLinks).then((names) => { if (current) setSourceNames(names); });
    return () => { current = false; };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    let current = true;
    store.lookupEpgLogo(form.tvgId).then((icon) => { if (current) setEpgLogo(icon); }, () => { if (current) setEpgLogo(''); });
    return () => { current = false; };
  }, [form.tvgId, store]);

  const countPins = useCallback(() => {
    if (effectiveSource) store.countSourceFeedPins(effectiveSource).then(setSourcePins);
  }, [effectiveSource, store]);
  useEffect(() => {
    setArmed(false);
    setProgramCount(null);
    let current = true;
    if (effectiveSource) store.countSourceFeedPins(effectiveSource).then((count) => { if (current) setSourcePins(count); });
    return () => { current = false; };
  }, [streamId, effectiveSource, store]);

  useEffect(() => {
    const onKey = (event) => { if (event.key === 'Escape') onClose?.(); };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const openFromList = async (id) => {
    const row = await readChannel(id).catch(() => null);
    if (!row) return;
    setOpenChannel(row);
    setTab('channel');
  };

  const tabs = offeredTabs({ channel: openChannel, listOffered: Boolean(channelList), channelListName, programCount });
  const activeTab = tabs.some((entry) => entry.id === tab) ? tab : tabs[0]?.id;
  useEffect(() => {
    if (['search', 'automatch', 'matches'].includes(activeTab) && !visited.has(activeTab)) {
      setVisited((previous) => new Set(previous).add(activeTab));
    }
  }, [activeTab, visited]);
  const badges = { programCount, worklistCount, matchTotal };

  // A guide applied to a stream; the open channel's fields follow it.
  const applyToStream = async ({ streamId: target, sourceId: targetSource, candidate, fallbackIcon }) => {
    const { pin } = await applyCandidate({
      store, streamId: target, sourceId: targetSource, candidate, fallbackIcon, links: settings.globalEpgLinks ?? [],
    });
    if (target === streamId) {
      patchForm({
        tvgId: candidate.id, loadedTvgId: candidate.id, pinnedFeed: pin, ...(candidate.icon_url ? { logoUrl: candidate.icon_url } : {}),
      });
      showSaved();
    }
  };
  // A run that matched the open channel: its fields follow what the run stored.
  const followRun = async (streamIds) => {
    if (!streamId || !streamIds.includes(streamId)) return;
    const stored = await store.getChannelOverride(streamId).catch(() => null);
    if (!stored?.epg_channel_id) return;
    patchForm({
      tvgId: stored.epg_channel_id,
      loadedTvgId: stored.epg_channel_id,
      pinnedFeed: String(stored.epg_source_id ?? '').trim() ? stored.epg_source_id : null,
      ...(stored.stream_icon ? { logoUrl: stored.stream_icon } : {}),
      offset: String(stored.timeshift_hours ?? 0),
    });
  };
  const resetFromPrior = (target, prior) => {
    if (target !== streamId) return;
    patchForm(priorFormFields(prior, fullRow?.stream_icon || openChannel?.stream_icon || ''));
  };
  const matchName = (form.matchByAlias && effectiveCustomName(form, providerName)) || providerName;
  const channelName = openChannel ? (fullRow?.alias || fullRow?.name || openChannel.name || '') : '';
  const mapped = form.tvgId.trim() !== '';
  const logoShape = settings.sourceLogoDisplayOverrides?.[effectiveSource] ?? settings.epgLogoDisplay ?? 'square';
  const defaultBackground = settings.sourceLogoBackgroundOverrides?.[effectiveSource] ?? settings.logoDefaultBackground ?? 'auto';
  const pins = useMemo(() => ({
    pinnedFeed: form.pinnedFeed,
    feedName: sourceNames.get(form.pinnedFeed) ?? form.pinnedFeed,
    sourcePins,
    armed,
    onRelease: async () => {
      await store.releaseFeedPin(streamId).catch(() => false);
      setField('pinnedFeed', null);
      countPins();
    },
    onReleaseAll: async () => {
      if (!armed) {
        setArmed(true);
        return;
      }
      setArmed(false);
      await store.releaseSourceFeedPins(effectiveSource).catch(() => 0);
      setSourcePins(0);
      setField('pinnedFeed', null);
    },
  }), [form.pinnedFeed, sourceNames, sourcePins, armed, store, streamId, effectiveSource, setField, countPins]);

  const headerLogo = form.logoUrl || openChannel?.stream_icon || '';
  const sourceLabel = sourceNames.get(String(effectiveSource)) ?? sourceName;

  return createPortal(
    <div className="epg-editor-overlay">
      <div className="epg-editor-modal" role="dialog" aria-modal="true" aria-label={t('editor.title')}>
        <header className="epg-editor-header">
          <span className="epg-editor-icon" aria-hidden="true">
            <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
              <rect x="3" y="4" width="18" height="17" rx="2" />
              <path d="M3 9h18M8 2v4M16 2v4M8 14h4M8 17h7" />
            </svg>
          </span>
          <h2>{t('editor.title')}</h2>
          {openChannel ? (
            <>
              <span className="epg-editor-chip">
                {headerLogo && <img src={headerLogo} alt="" onError={(event) => { event.currentTarget.style.display = 'none'; }} />}
                {channelName}
              </span>
              {sourceNames.has(String(effectiveSource)) && <span className="epg-editor-chip">{sourceLabel}</span>}
              <span className={`epg-editor-badge ${mapped ? 'mapped' : 'unmapped'}`}>{t(mapped ? 'editor.mapped' : 'editor.unmapped')}</span>
            </>
          ) : <span className="epg-editor-chip">{sourceLabel || t('editor.title')}</span>}
          <span className="epg-editor-spacer" />
          <button type="button" onClick={() => onClose?.()}>{t('editor.close')}</button>
        </header>
        <nav className="epg-editor-tabs" role="tablist">
          {tabs.map((entry) => {
            const badge = entry.badge?.(badges);
            return (
              <button
                key={entry.id}
                type="button"
                role="tab"
                aria-selected={entry.id === activeTab}
                className={entry.id === activeTab ? 'active' : ''}
                onClick={() => setTab(entry.id)}
              >
                {entry.label(t, { channelListName })}
                {badge !== null && badge !== undefined && <span className={`epg-editor-tab-badge ${entry.badgeTone ?? ''}`.trim()}>{badge}</span>}
              </button>
            );
          })}
        </nav>
        <div className="epg-editor-body">
          {activeTab === 'channel' && openChannel && (
            <ChannelTab
              form={form}
              setField={setField}
              patchForm={patchForm}
              fullRow={fullRow}
              channel={openChannel}
              providerName={providerName}
              sourceNames={sourceNames}
              epgLogo={epgLogo}
              logoShape={logoShape}
              defaultBackground={defaultBackground}
              onReset={async () => {
                await store.resetChannelEpg(streamId).catch(() => {});
                onClose?.();
              }}
            />
          )}
          {activeTab === 'programs' && openChannel && (
            <ProgramsTab
              channel={openChannel}
              channelName={channelName}
              store={store}
              now={now}
              language={i18n.language}
              clockFormat={clockFormat}
              pins={pins}
              onCount={setProgramCount}
            />
          )}
          {activeTab === 'source' && (
            <ChannelListTab
              channelList={channelList}
              sourceId={effectiveSource}
              listName={channelListName ?? sourceName ?? sourceLabel}
              query={query}
              onOpen={openFromList}
            />
          )}
          {(activeTab === 'search' || visited.has('search')) && (
            <div className="epg-editor-tool" hidden={activeTab !== 'search'}>
              <EpgSearchTab
                store={store}
                channel={openChannel}
                channelName={openChannel ? channelName : ''}
                matchName={matchName}
                sourceId={effectiveSource}
                sourceNames={sourceNames}
                language={i18n.language}
                clockFormat={clockFormat}
                onApply={async (candidate) => {
                  await applyToStream({
                    streamId, sourceId: openChannel?.source_id, candidate, fallbackIcon: openChannel?.stream_icon,
                  });
                  setTab('channel');
                }}
              />
            </div>
          )}
          {(activeTab === 'automatch' || visited.has('automatch')) && (
            <div className="epg-editor-tool" hidden={activeTab !== 'automatch'}>
              <AutomatchTab
                active={activeTab === 'automatch'}
                store={store}
                query={query}
                readSources={readSourceList}
                effectiveSource={effectiveSource}
                sourceNames={sourceNames}
                links={settings.globalEpgLinks ?? []}
                isClosed={isClosed}
                onApplyChoice={(row, candidate) => applyToStream({ streamId: row.streamId, sourceId: row.sourceId, candidate })}
                onUnmatched={resetFromPrior}
                onMatched={followRun}
                onWorklistCount={setWorklistCount}
              />
            </div>
          )}
          {(activeTab === 'matches' || visited.has('matches')) && (
            <div className="epg-editor-tool" hidden={activeTab !== 'matches'}>
              <MatchesTab
                active={activeTab === 'matches'}
                store={store}
                sourceNames={sourceNames}
                onOpen={openFromList}
                onTotal={setMatchTotal}
              />
            </div>
          )}
        </div>
        <footer className="epg-editor-footer">
          {saved && <span className="epg-editor-saved">{t('editor.saved')}</span>}
          <span className="epg-editor-spacer" />
          <button type="button" onClick={() => onClose?.()}>{t('editor.close')}</button>
          {activeTab === 'channel' && openChannel && (
            <button type="button" className="primary" disabled={saving} onClick={save}>
              {t(saving ? 'editor.saving' : 'editor.save')}
            </button>
          )}
        </footer>
      </div>
    </div>,
    document.body,
  );
}
