import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useFlash } from '../../kit/useFlash.js';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { chunk, placeholders, IDS_PER_STATEMENT } from '../../library/sqlText.js';
import { normalizeRow } from '../../library/index.js';
import { computeProbeHealth } from '../health.js';
import { needsPortalResolve, probeUserAgent } from '../liveUrl.js';
import Picker from './Picker.jsx';
import ProbeDialog from './ProbeDialog.jsx';
import ResultsPanel from './ResultsPanel.jsx';
import { buildFailoverSortPlan, planPriorities } from './qualitySort.js';
import { buildCsvReport, buildJsonReport, buildM3uReport, reportBaseName } from './reports.js';
import { RERUN_STATUSES, countResults } from './results.js';
import { defaultServices } from './services.js';
import { buildProbeInputs, loadCategories, loadTargetChannels } from './targets.js';
import { useProbeRun } from './useProbeRun.js';
import './probeManager.css';

const MEASURE_KEY = 'kemra:probeMeasureBitrate';
const SORT_MODE_KEY = 'kemra:probeSortMode';
const SORTED_FLASH_MS = 3000;
const SCOPE_KEYS = [
  ['enabled', 'scopeEnabled'], ['missing-badges', 'scopeMissingBadges'], ['dead-only', 'scopeDeadOnly'],
  ['all-including-dead', 'scopeAll'], ['failover', 'scopeFailover'], ['sports-linked', 'scopeSportsLinked'],
];
const STATUS_CARDS = [['alive', 'alive'], ['dead', 'dead'], ['geoblocked', 'geoblocked'], ['drm', 'drm']];
const QUALITY_CARDS = [['4k', 'quality4k'], ['1080p', 'quality1080p'], ['720p', 'quality720p'], ['sd', 'qualitySd']];

function readStored(storage, key) {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeStored(storage, key, value) {
  try {
    storage?.setItem(key, value);
  } catch {
    // the choice lasts for this page only
  }
}

const isWebAddress = (url) => /^https?:\/\//i.test(String(url ?? ''));
const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

async function channelsWithIds(query, ids) {
  const rows = await Promise.all(chunk(ids, IDS_PER_STATEMENT).map((piece) =>
    query(`SELECT * FROM channels WHERE stream_id IN (${placeholders(piece.length)})`, piece)));
  return rows.flat().map((row) => normalizeRow(row, 'channels'));
}

/** The plan of a quality sort: per group its channels, best first. */
function SortPreview({ plan }) {
  const { t } = useTranslation('probe');
  return (
    <div className="probe-sort-preview">
      <h3>{t('sortPreviewTitle')}</h3>
      {plan.map((group) => (
        <div key={group.key} className="probe-sort-group">
          <strong>{group.label}</strong>
          <ol>
            {group.channels.map((channel, index) => (
              <li key={channel.streamId}>
                <span>{channel.name}</span>
                {index === 0 && <span className="probe-badge is-success">{t('primary')}</span>}
                {channel.quality && <small>{channel.quality}</small>}
              </li>
            ))}
          </ol>
        </div>
      ))}
    </div>
  );
}

/** The modal probe manager; the app root keeps it mounted, closing only hides it. */
export default function ChannelProbeManager({
  isOpen, onClose, initialSourceId = null, initialCategoryId = null, initialChannels = null, onPlayChannel = null,
  services = defaultServices,
}) {
  const { t } = useTranslation('probe');
  const { client, query, storage, sportsLinks } = services;
  const run = useProbeRun(client);
  const [ffmpeg, setFfmpeg] = useState(null);
  const [sources, setSources] = useState([]);
  const [selectedSources, setSelectedSources] = useState([]);
  const [categories, setCategories] = useState([]);
  const [selectedCategories, setSelectedCategories] = useState([]);
  const [openPicker, setOpenPicker] = useState(null);
  const [scope, setScope] = useState('enabled');
  const [failoverFilter, setFailoverFilter] = useState('all');
  const [league, setLeague] = useState('all');
  const [leagues, setLeagues] = useState([]);
  const [targets, setTargets] = useState([]);
  const [concurrency, setConcurrency] = useState(1);
  const [timeoutSecs, setTimeoutSecs] = useState(8);
  const [retries, setRetries] = useState(3);
  const [autoSave, setAutoSave] = useState(true);
  const [measureBitrate, setMeasureBitrate] = useState(() => readStored(storage, MEASURE_KEY) === 'true');
  const [sortMode, setSortMode] = useState(() => (readStored(storage, SORT_MODE_KEY) === 'bitrate' ? 'bitrate' : 'resolution'));
  const [reprobing, setReprobing] = useState(null);
  const [dialog, setDialog] = useState(null);
  const [sorting, setSorting] = useState(false);
  const [sortedText, flashSorted] = useFlash();
  const targetsRun = useRef(0);

  const sourcesById = useMemo(() => new Map(sources.map((source) => [source.id, source])), [sources]);
  const sportsScope = sportsLinks !== null && sportsLinks !== undefined;

  // Opening: FFmpeg, the enabled sources and the initial selection.
  useEffect(() => {
    if (!isOpen) return undefined;
    let live = true;
    (async () => {
      const [status, list] = await Promise.all([
        client.checkProbeFfmpegStatus(),
        services.getSources().catch(() => []),
      ]);
      if (!live) return;
      const enabled = (list ?? []).filter((source) => source.enabled !== false);
      setFfmpeg(status);
      setSources(enabled);
      setSelectedSources(initialSourceId && enabled.some((source) => source.id === initialSourceId) ? [initialSourceId] : []);
      setSelectedCategories(initialCategoryId ? [initialCategoryId] : []);
    })();
    return () => { live = false; };
  }, [isOpen, initialSourceId, initialCategoryId, client, services]);

  useEffect(() => {
    if (!isOpen) return undefined;
    let live = true;
    loadCategories(query, selectedSources).then((list) => { if (live) setCategories(list); }, () => {});
    return () => { live = false; };
  }, [isOpen, selectedSources, query]);

  useEffect(() => {
    if (!isOpen || !sportsScope || scope !== 'sports-linked') return undefined;
    let live = true;
    Promise.resolve(sportsLinks.leagues()).then((list) => {
      if (!live) return;
      setLeagues(list ?? []);
      if (league !== 'all' && !(list ?? []).some((entry) => entry.id === league)) setLeague('all');
    }, () => {});
    return () => { live = false; };
  }, [isOpen, sportsScope, sportsLinks, scope, league]);

  // The target channels; a computation overtaken by a newer one is dropped.
  useEffect(() => {
    if (!isOpen) return;
    const ticket = ++targetsRun.current;
    loadTargetChannels(query, {
      scope: scope === 'sports-linked' && !sportsScope ? 'enabled' : scope,
      sources, sourceIds: selectedSources, categoryIds: selectedCategories, failoverFilter, league,
      initialChannels, sportsLinks: sportsScope ? sportsLinks : null,
    }).then((list) => {
      if (ticket === targetsRun.current) setTargets(list);
    }, () => {
      if (ticket === targetsRun.current) setTargets([]);
    });
  }, [isOpen, query, scope, sources, selectedSources, selectedCategories, failoverFilter, league, initialChannels,
    sportsScope, sportsLinks]);

  const counts = useMemo(() => countResults(run.results), [run.results]);
  const health = useMemo(() => computeProbeHealth(run.results), [run.results]);
  const targetIds = useMemo(() => new Set(targets.map((channel) => channel.stream_id)), [targets]);
  const rerunTargets = useMemo(() => targets.filter((channel) =>
    run.results.some((result) => result.stream_id === channel.stream_id && RERUN_STATUSES.has(result.status))),
  [targets, run.results]);

  // A stored choice to measure counts only while FFmpeg can do it.
  const measuring = measureBitrate && Boolean(ffmpeg?.available);
  const options = () => ({
    concurrency, timeout_secs: timeoutSecs, max_retries: retries, measure_bitrate: measuring, auto_save_badges: autoSave,
  });
  const inputsOf = (channels) => buildProbeInputs(channels, {
    sourcesById, globalUserAgent: services.globalUserAgent(), resolvePlayUrl: services.resolvePlayUrl,
  });

  // Building the inputs waits on portal lookups: a second click meanwhile starts nothing.
  const starting = useRef(false);
  const launch = async (channels, extra) => {
    if (run.running || starting.current || channels.length === 0) return;
    starting.current = true;
    try {
      await run.start(await inputsOf(channels), options(), extra);
    } finally {
      starting.current = false;
    }
  };
  const startProbe = () => launch(targets);
  const rerunDead = () => launch(rerunTargets, { keepResults: true });

  const close = useCallback(() => {
    if (!run.running) {
      onClose?.();
      return;
    }
    setDialog({
      kind: 'warning', title: t('probeInProgressTitle'), message: t('probeInProgressMsg'),
      cancelLabel: t('keepScanning'),
      middle: { label: t('runInBackground'), run: () => onClose?.() },
      confirm: { label: t('cancelProbeAndClose'), danger: true, run: async () => { await run.stop(); onClose?.(); } },
    });
  }, [run, onClose, t]);
  useEscapeKey(close, { active: isOpen && !dialog });

  const reprobe = async (result) => {
    if (reprobing) return;
    setReprobing(result.stream_id);
    try {
      const source = sourcesById.get(result.source_id) ?? null;
      let userAgent = probeUserAgent(source, services.globalUserAgent());
      let { url } = result;
      if (needsPortalResolve(source, url)) {
        try {
          const answer = await services.resolvePlayUrl(result.source_id, url);
          if (answer?.url) url = answer.url;
          if (answer?.userAgent) userAgent = answer.userAgent;
        } catch {
          // probed at the stored address
        }
      }
      const probed = await client.probeSingleStream(url, userAgent, timeoutSecs, measuring);
      const next = {
        ...probed, stream_id: result.stream_id, source_id: result.source_id, name: result.name,
        category_id: result.category_id, category_name: result.category_name, url,
      };
      run.replaceResult(next);
      if (autoSave && next.status === 'alive') await client.saveProbeMetadata([next]).catch(() => {});
    } catch {
      // the row keeps its earlier result
    } finally {
      setReprobing(null);
    }
  };

  const playPreview = async (result) => {
    const channel = targets.find((entry) => entry.stream_id === result.stream_id);
    if (onPlayChannel && channel) {
      // Targets carry only what a probe needs: the player gets the whole row.
      const [row] = await channelsWithIds(query, [channel.stream_id]).catch(() => []);
      onPlayChannel(row ?? channel);
      onClose?.();
      return;
    }
    try {
      const answer = await services.resolvePlayUrl(result.source_id, result.url);
      const url = answer?.url ?? result.url;
      if (isWebAddress(url)) await services.openExternalUrl(url);
    } catch {
      // nothing to open
    }
  };

  const changeEnabled = (enabled) => {
    const status = enabled ? 'alive' : 'dead';
    const ids = run.results.filter((result) => result.status === status).map((result) => result.stream_id);
    const keys = enabled
      ? { none: 'noAliveChannels', noneMsg: 'noAliveChannelsMsg', title: 'reEnableTitle', msg: 'reEnableMsg', button: 'enableCount', done: 'channelsReEnabled', doneMsg: 'channelsReEnabledMsg' }
      : { none: 'noDeadChannels', noneMsg: 'noDeadChannelsMsg', title: 'disableDeadTitle', msg: 'disableDeadMsg', button: 'disableCount', done: 'channelsDisabled', doneMsg: 'channelsDisabledMsg' };
    if (ids.length === 0) {
      setDialog({ kind: 'info', title: t(keys.none), message: t(keys.noneMsg) });
      return;
    }
    const count = ids.length;
    setDialog({
      kind: 'confirm', title: t(keys.title), message: t(keys.msg, { count }), cancelLabel: t('cancel'),
      confirm: {
        label: t(keys.button, { count }), danger: !enabled,
        run: async () => {
          try {
            await services.bulkUpdateChannels(ids.map((streamId) => ({ streamId, enabled })));
            setDialog({ kind: 'success', title: t(keys.done), message: t(keys.doneMsg, { count }), confirm: { label: t('done') } });
          } catch (error) {
            setDialog({ kind: 'warning', title: t('updateFailed'), message: t('updateFailedMsg', { error: errorText(error) }) });
          }
        },
      },
    });
  };

  const sortFailed = () => setDialog({ kind: 'warning', title: t('sortFailed'), message: t('sortFailedMsg') });
  const sortByQuality = async () => {
    setSorting(true);
    try {
      const team = scope === 'sports-linked';
      const plan = team ? await sportsLinks.buildSortPlan(sortMode, league) : await buildFailoverSortPlan(query, sortMode);
      const mode = t(sortMode === 'bitrate' ? 'sortByBitrate' : 'sortByResolution');
      setDialog({
        kind: 'confirm', title: t('confirmSortTitle'), message: t('confirmSortMsg', { mode }), cancelLabel: t('cancel'),
        preview: <SortPreview plan={plan} />,
        confirm: {
          label: t('sortConfirmBtn'), danger: true,
          run: async () => {
            try {
              if (team) await sportsLinks.applySortPlan(plan);
              else await services.updateFailoverMemberPriorities(planPriorities(plan));
              flashSorted(t('sortedByQuality'), SORTED_FLASH_MS);
            } catch (error) {
              console.error('[Probe] Sorting by quality failed', error);
              sortFailed();
            }
          },
        },
      });
    } catch (error) {
      console.error('[Probe] Sorting by quality failed', error);
      sortFailed();
    } finally {
      setSorting(false);
    }
  };

  const exportReport = async (format) => {
    if (run.results.length === 0) return;
    const base = reportBaseName(services.now());
    let saved;
    let message;
    if (format === 'json') {
      saved = await services.saveJsonFile(buildJsonReport(run.results, run.summary), `${base}.json`);
      message = (path) => t('reportSavedJson', { path });
    } else if (format === 'csv') {
      saved = await services.saveCsvFile(buildCsvReport(run.results), base);
      message = (path) => t('reportSavedCsv', { path });
    } else {
      const aliveIds = run.results.filter((result) => result.status === 'alive').map((result) => result.stream_id);
      const channels = aliveIds.length > 0 ? await channelsWithIds(query, aliveIds).catch(() => []) : [];
      const playlist = buildM3uReport(run.results, {
        channelsById: new Map(channels.map((channel) => [channel.stream_id, channel])),
        categoriesById: new Map(categories.map((category) => [String(category.category_id), category])),
        sourcesById,
        guideSource: selectedSources.length === 1 ? sourcesById.get(selectedSources[0]) ?? null : null,
      });
      if (!playlist) {
        setDialog({ kind: 'info', title: t('noAliveChannels'), message: t('noAliveToExport') });
        return;
      }
      saved = await services.saveM3UFile(playlist.text, base);
      message = (path) => t('reportSavedM3u', { path, count: playlist.count });
    }
    if (saved?.success) {
      setDialog({ kind: 'success', title: t('reportExported'), message: message(saved.data?.filePath ?? '') });
    }
  };

  const askExport = () => setDialog({
    kind: 'info', title: t('exportTitle'), message: t('exportMessage'), cancelLabel: t('cancel'),
    choices: [
      { label: t('exportCsv'), hint: t('exportCsvSub'), run: () => exportReport('csv') },
      { label: t('exportJson'), hint: t('exportJsonSub'), run: () => exportReport('json') },
      { label: t('exportM3u'), hint: t('exportM3uSub'), run: () => exportReport('m3u') },
    ],
  });

  if (!isOpen) return null;

  const groupScope = scope === 'failover' || scope === 'sports-linked';
  const pickersDisabled = run.running || groupScope;
  const sourceItems = sources.map((source) => ({ id: source.id, name: source.name }));
  const categoryItems = categories.map((category) => ({
    id: category.category_id, name: category.alias || category.category_name, count: category.channel_count,
  }));
  const pickerSummary = (selected, items, all, one, many) => {
    if (selected.length === 0) return t(all, { count: items.length });
    if (selected.length === 1) return items.find((item) => item.id === selected[0])?.name || t(one);
    return t(many, { count: selected.length });
  };
  const percent = run.progress
    ? Math.min(100, Math.round((run.progress.current / Math.max(1, run.progress.total)) * 100)) : 0;
  const showProgress = run.running || run.progress || run.summary;
  const ring = health.overall >= 8 ? 'is-good' : health.overall >= 5 ? 'is-fair' : 'is-bad';
  const alivePercent = run.results.length > 0 ? Math.round((counts.alive / run.results.length) * 100) : 0;
  const reEnableScope = scope === 'dead-only' || scope === 'all-including-dead';
  const sortModeButton = (mode, key, hint) => (
    <button
      type="button"
      className={`probe-chip${sortMode === mode ? ' is-active' : ''}`}
      aria-pressed={sortMode === mode}
      title={t(hint)}
      onClick={() => { setSortMode(mode); writeStored(storage, SORT_MODE_KEY, mode); }}
    >
      {t(key)}
    </button>
  );

  return (
    <div className="modal-backdrop probe-backdrop" role="presentation" onMouseDown={close}>
      <section
        className="probe-manager"
        role="dialog"
        aria-modal="true"
        aria-labelledby="probe-title"
        onMouseDown={(event) => { event.stopPropagation(); setOpenPicker(null); }}
      >
        <header className="probe-header">
          <div>
            <h2 id="probe-title">{t('title')}</h2>
            <p className="probe-subtitle">{t('subtitle')}</p>
          </div>
          {ffmpeg?.available && <span className="probe-badge is-success" title={ffmpeg.version ?? ''}>{t('ffmpegActive')}</span>}
          <button type="button" className="dialog-close" aria-label={t('close')} title={t('close')} onClick={close}>✕</button>
        </header>

        <div className="probe-controls">
          <Picker
            label={t('sourcePlaylists')}
            summary={pickerSummary(selectedSources, sourceItems, 'allPlaylists', 'onePlaylist', 'manyPlaylists')}
            searchPlaceholder={t('searchPlaylists')}
            items={sourceItems}
            selected={selectedSources}
            onChange={setSelectedSources}
            open={openPicker === 'sources'}
            onToggle={() => setOpenPicker(openPicker === 'sources' ? null : 'sources')}
            disabled={pickersDisabled}
          />
          <Picker
            label={t('categories')}
            summary={pickerSummary(selectedCategories, categoryItems, 'allCategories', 'oneCategory', 'manyCategories')}
            searchPlaceholder={t('searchCategories')}
            items={categoryItems}
            selected={selectedCategories}
            onChange={setSelectedCategories}
            open={openPicker === 'categories'}
            onToggle={() => setOpenPicker(openPicker === 'categories' ? null : 'categories')}
            disabled={pickersDisabled}
          />
          <label className="probe-field">
            <span className="probe-field-label">{t('targetChannels')}</span>
            <select className="probe-input" value={scope} disabled={run.running} onChange={(event) => setScope(event.target.value)}>
              {SCOPE_KEYS.filter(([value]) => value !== 'sports-linked' || sportsScope).map(([value, key]) => (
                <option key={value} value={value}>{t(key)}</option>
              ))}
            </select>
          </label>
          {scope === 'failover' && (
            <label className="probe-field">
              <span className="probe-field-label">{t('failoverScopeFilter')}</span>
              <select className="probe-input" value={failoverFilter} disabled={run.running} onChange={(event) => setFailoverFilter(event.target.value)}>
                <option value="all">{t('failoverAll')}</option>
                <option value="missing-badges">{t('failoverMissingBadges')}</option>
              </select>
            </label>
          )}
          {scope === 'sports-linked' && sportsScope && (
            <label className="probe-field">
              <span className="probe-field-label">{t('sportsLeagueFilter')}</span>
              <select className="probe-input" value={league} disabled={run.running} onChange={(event) => setLeague(event.target.value)}>
                <option value="all">{t('allLeagues')}</option>
                {leagues.map((entry) => <option key={entry.id} value={entry.id}>{entry.name || entry.id}</option>)}
              </select>
            </label>
          )}
          <span className="probe-badge">{t('channelsCount', { count: targets.length })}</span>
          <div className="probe-run-buttons">
            {run.running ? (
              <>
                <button type="button" className="btn-secondary" onClick={run.paused ? run.resume : run.pause}>
                  {run.paused ? t('resume') : t('pause')}
                </button>
                <button type="button" className="btn-danger" onClick={run.stop}>{t('stop')}</button>
              </>
            ) : (
              <>
                {counts.dead > 0 && (
                  <button type="button" className="btn-secondary" title={t('rerunDeadTitle')} onClick={rerunDead}>
                    {t('rerunDead', { count: counts.dead })}
                  </button>
                )}
                <button type="button" className="btn-primary" disabled={targets.length === 0} onClick={startProbe}>{t('startProbe')}</button>
              </>
            )}
          </div>
        </div>

        <div className="probe-options">
          <label className="probe-check">
            <input type="checkbox" checked={autoSave} onChange={(event) => setAutoSave(event.target.checked)} />
            {t('autoSaveBadges')}
          </label>
          <label className="probe-check" title={t('measureBitrateTitle')}>
            <input
              type="checkbox"
              checked={measureBitrate}
              disabled={!ffmpeg?.available}
              onChange={(event) => {
                setMeasureBitrate(event.target.checked);
                writeStored(storage, MEASURE_KEY, event.target.checked ? 'true' : 'false');
              }}
            />
            {t('measureBitrate')}
          </label>
          <label className="probe-slider" title={concurrency > 1 ? t('concurrencyWarning') : t('concurrencySafe')}>
            <span>{t('concurrencyLabel', { count: concurrency })}</span>
            <input type="range" min={1} max={5} value={concurrency} disabled={run.running} onChange={(event) => setConcurrency(Number(event.target.value))} />
            {concurrency > 1 && <span className="probe-badge is-warning">{t('concurrencySlots', { count: concurrency })}</span>}
          </label>
          <label className="probe-slider">
            <span>{t('timeoutLabel', { count: timeoutSecs })}</span>
            <input type="range" min={3} max={15} value={timeoutSecs} disabled={run.running} onChange={(event) => setTimeoutSecs(Number(event.target.value))} />
          </label>
          <label className="probe-slider" title={t('retryTitle')}>
            <span>{retries > 0 ? t('maxRetriesOn', { count: retries }) : t('maxRetriesOff')}</span>
            <input type="range" min={0} max={5} value={retries} disabled={run.running} onChange={(event) => setRetries(Number(event.target.value))} />
          </label>
          {groupScope && (scope === 'failover' || sportsScope) && (
            <div className="probe-sort-box">
              <span className="probe-field-label">{t('sortModeLabel')}</span>
              <div className="probe-chips" role="group" aria-label={t('sortModeLabel')}>
                {sortModeButton('resolution', 'sortByResolution', 'sortModeResolutionHint')}
                {sortModeButton('bitrate', 'sortByBitrate', 'sortModeBitrateHint')}
              </div>
              <button type="button" className="btn-secondary" disabled={sorting} onClick={sortByQuality}>
                {sortedText ?? t(scope === 'failover' ? 'sortFailoverGroups' : 'sortTeamChannels')}
              </button>
            </div>
          )}
        </div>

        <div className="probe-dashboard">
          <div className={`probe-score ${ring}`}>
            <div className="probe-score-ring" style={{ '--probe-score': health.overall / 10 }}>
              <strong>{health.overall}</strong><small>/10</small>
            </div>
            <div>
              <span className="probe-field-label">{t('healthScore')}</span>
              <span className="probe-score-label">{health.statusLabel}</span>
            </div>
          </div>
          <div className="probe-cards">
            {STATUS_CARDS.map(([name, key]) => (
              <div key={name} className={`probe-card is-${name}`}><strong>{counts[name]}</strong><span>{t(key)}</span></div>
            ))}
            {QUALITY_CARDS.map(([name, key]) => (
              <div key={name} className="probe-card is-quality"><strong>{counts[name]}</strong><span>{t(key)}</span></div>
            ))}
          </div>
          {showProgress && (
            <div className="probe-progress" aria-live="polite">
              <div className="probe-progress-head">
                <strong>{run.paused ? t('probePaused') : run.running ? t('probing') : t('probeCompleted')}</strong>
                {run.running && run.progress?.active_stream_name && <span className="probe-progress-name">{run.progress.active_stream_name}</span>}
              </div>
              <span className="probe-progress-text">
                {t('progressCount', {
                  current: run.progress?.current ?? run.results.length, total: run.progress?.total ?? targets.length, percent,
                })}
                {' • '}{t('chPerSec', { count: Number(run.progress?.channels_per_sec ?? 0).toFixed(1) })}
                {run.progress?.eta_secs !== undefined && run.progress?.eta_secs !== null && <>{' • '}{t('eta', { count: run.progress.eta_secs })}</>}
              </span>
              <div className="probe-bar" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
                <div className="probe-bar-fill" style={{ width: `${percent}%` }} />
              </div>
            </div>
          )}
        </div>

        <ResultsPanel results={run.results} counts={counts} reprobing={reprobing} onPlay={playPreview} onReprobe={reprobe} />

        <footer className="probe-footer">
          <span className="probe-footer-text">
            {run.results.length > 0
              ? t('footerAliveDead', { alive: counts.alive, percent: alivePercent, dead: counts.dead })
              : t('footerReady', { count: targets.length })}
          </span>
          <div className="probe-footer-buttons">
            {!run.running && counts.dead > 0 && (
              <button type="button" className="btn-secondary" title={t('rerunDeadTitle')} onClick={rerunDead}>{t('rerunDead', { count: counts.dead })}</button>
            )}
            {reEnableScope && counts.alive > 0 && (
              <button type="button" className="btn-secondary" onClick={() => changeEnabled(true)}>{t('reEnableAlive', { count: counts.alive })}</button>
            )}
            {counts.dead > 0 && (
              <button type="button" className="btn-danger" onClick={() => changeEnabled(false)}>{t('disableDead', { count: counts.dead })}</button>
            )}
            {run.results.length > 0 && <button type="button" className="btn-secondary" onClick={askExport}>{t('exportReport')}</button>}
            <button type="button" className="btn-primary" onClick={close}>{t('done')}</button>
          </div>
        </footer>
      </section>
      {dialog && (
        <ProbeDialog dialog={dialog} okLabel={t('ok')} onDismiss={() => setDialog(null)} />
      )}
    </div>
  );
}
