import { useEffect, useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useTranslation } from 'react-i18next';
import VirtualList from '../../kit/VirtualList.jsx';
import { useSettingsStore } from '../../settings/store.js';
import { isSourceEnabled } from '../sources.js';
import { parseStripTags } from '../matching.js';
import SegmentSwitch from './SegmentSwitch.jsx';
import { activeMatches, passesFilter, runAutomatch, takeBack } from './automatch.js';

const FILTERS = ['all', 'success', 'warning', 'error', 'skipped'];
const MARKS = { success: '✓', warning: '⚠', error: '✗', skipped: '✗' };

const thresholdGrade = (value) => {
  if (value >= 85) return 'strict';
  if (value >= 70) return 'balanced';
  return 'permissive';
};

function Card({ title, description, children }) {
  return (
    <section className="epg-editor-card">
      <header className="epg-editor-card-head">
        <div>
          <h3>{title}</h3>
          <p>{description}</p>
        </div>
      </header>
      {children}
    </section>
  );
}

function Worklist({ rows, sourceNames, onChoose, onDismiss, onDismissAll }) {
  const { t } = useTranslation('epg');
  const [busy, setBusy] = useState(null);
  const choose = async (row, choice) => {
    setBusy(row.streamId);
    try {
      await onChoose(row, choice);
    } catch {
      // the row stays for another try
    } finally {
      setBusy(null);
    }
  };
  const feedName = (ref) => sourceNames.get(String(ref)) ?? ref;
  return (
    <section className="epg-automatch-worklist">
      <header>
        <h4>{t('automatch.worklistTitle', { count: rows.length })}</h4>
        <button type="button" disabled={busy !== null} onClick={onDismissAll}>{t('automatch.dismissAll')}</button>
      </header>
      <p>{t('automatch.worklistHint')}</p>
      {rows.map((row) => {
        const more = row.totalChoices - row.choices.length;
        const working = busy === row.streamId;
        return (
          <div key={row.streamId} className="epg-automatch-work-row">
            <div className="epg-automatch-work-name">
              <strong>{row.channelName}</strong>
              <span>{t('automatch.cleanedAs', { name: row.cleanedName })}{more > 0 ? ` +${more}` : ''}</span>
              <button type="button" disabled={working} onClick={() => onDismiss(row.streamId)}>{t('automatch.dismiss')}</button>
            </div>
            <div className="epg-automatch-choices">
              {row.choices.map((choice) => (
                <button
                  key={`${choice.source_id}|${choice.id}`}
                  type="button"
                  disabled={working}
                  title={`${feedName(choice.source_id)} — ${choice.display_name}`}
                  onClick={() => choose(row, choice)}
                >
                  {working ? '…' : <>{choice.display_name} <small>{feedName(choice.source_id)}</small></>}
                </button>
              ))}
            </div>
          </div>
        );
      })}
    </section>
  );
}

/**
 * A run over the channels without a TVG-ID: scope, precision, the run with its
 * progress, the results with single and whole-run take-backs, and the
 * worklist of names that fit several guides. `isClosed` tells a run to end
 * after the channel it is on.
 */
export default function AutomatchTab({
  active, store, query, readSources, effectiveSource, sourceNames, links, isClosed, onApplyChoice, onUnmatched,
  onMatched, onWorklistCount,
}) {
  const { t } = useTranslation('epg');
  const settings = useSettingsStore(useShallow((state) => ({
    enabledOnly: state.epgAutomatchEnabledOnly !== false,
    clean: Boolean(state.epgAutomatchCleanNames),
    stripTags: state.epgAutomatchStripTags ?? [],
  })));
  const [sources, setSources] = useState([]);
  const [sourceId, setSourceId] = useState(null);
  const [channelScope, setChannelScope] = useState('source');
  const [guideScope, setGuideScope] = useState('source');
  const [categories, setCategories] = useState([]);
  const [allCategories, setAllCategories] = useState(true);
  const [chosen, setChosen] = useState([]);
  const [matchSet, setMatchSet] = useState('m3u');
  const [threshold, setThreshold] = useState(90);
  const [stripText, setStripText] = useState(() => settings.stripTags.join(', '));
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState({ done: 0, total: 0 });
  const [result, setResult] = useState(null);
  const [worklist, setWorklist] = useState([]);
  const [notices, setNotices] = useState({});
  const [unmatching, setUnmatching] = useState(null);
  const [undoArmed, setUndoArmed] = useState(false);
  const [undoBusy, setUndoBusy] = useState(false);
  const [undoError, setUndoError] = useState(false);
  const [filter, setFilter] = useState('all');
  const listRef = useRef(null);

  useEffect(() => { onWorklistCount?.(worklist.length); }, [worklist.length, onWorklistCount]);

  useEffect(() => {
    if (!active) return undefined;
    let current = true;
    Promise.resolve(readSources()).catch(() => null).then((list) => {
      if (!current) return;
      const enabled = (list ?? []).filter(isSourceEnabled).map((source) => ({ id: String(source.id), name: source.name ?? String(source.id) }));
      setSources(enabled);
      setSourceId((selected) => {
        if (selected && enabled.some((source) => source.id === selected)) return selected;
        if (effectiveSource && enabled.some((source) => source.id === String(effectiveSource))) return String(effectiveSource);
        return enabled[0]?.id ?? null;
      });
    });
    return () => { current = false; };
  }, [active]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    let current = true;
    setChosen([]);
    if (!sourceId) {
      setCategories([]);
      return undefined;
    }
    query('SELECT category_id, category_name FROM categories WHERE source_id = $1 ORDER BY category_name', [sourceId]).then(
      (rows) => { if (current) setCategories(rows); },
      () => { if (current) setCategories([]); },
    );
    return () => { current = false; };
  }, [sourceId, query]);

  const needsSource = channelScope === 'source' || guideScope === 'source';
  const canRun = !running && !(needsSource && !sourceId)
    && !(channelScope === 'source' && !allCategories && chosen.length === 0);

  const run = async () => {
    setRunning(true);
    setResult(null);
    setProgress({ done: 0, total: 0 });
    try {
      const answer = await runAutomatch({
        store,
        query,
        links,
        t,
        options: {
          channelScope, guideScope, sourceId, matchSet, threshold, clean: settings.clean, stripTags: settings.stripTags,
          enabledOnly: settings.enabledOnly,
          categoryIds: channelScope === 'source' && !allCategories ? chosen : null,
        },
        onProgress: (done, total) => {
          if (done === 0) {
            setWorklist([]);
            setNotices({});
            setUndoArmed(false);
            setUndoError(false);
          }
          setProgress({ done, total });
        },
        shouldStop: isClosed,
      });
      if (isClosed()) return;
      setResult(answer.result);
      setWorklist(answer.worklist);
      onMatched?.(activeMatches(answer.result).map((match) => match.streamId));
    } catch {
      // a failed read leaves no result
    } finally {
      if (!isClosed()) setRunning(false);
    }
  };

  const notice = (streamId, text) => setNotices((previous) => ({ ...previous, [streamId]: text }));

  const unmatch = async (match) => {
    if (unmatching) return;
    setUnmatching(match.streamId);
    notice(match.streamId, null);
    try {
      const outcome = await store.unmatchChannel(match.streamId, match.epgChannelId, match.prior);
      if (outcome === 'modified') notice(match.streamId, t('automatch.modified'));
      else {
        setResult((previous) => takeBack(previous, [match.streamId]));
        onUnmatched(match.streamId, match.prior);
      }
    } catch {
      notice(match.streamId, t('automatch.unmatchFailed'));
    } finally {
      setUnmatching(null);
    }
  };

  const undoAll = async () => {
    if (undoBusy || !result) return;
    const matches = activeMatches(result);
    if (matches.length === 0) {
      setUndoArmed(false);
      return;
    }
    setUndoBusy(true);
    setUndoError(false);
    try {
      const { undoneStreamIds, modifiedStreamIds } = await store.undoMatches(matches);
      setResult((previous) => takeBack(previous, undoneStreamIds));
      for (const match of matches) if (undoneStreamIds.includes(match.streamId)) onUnmatched(match.streamId, match.prior);
      for (const id of modifiedStreamIds) notice(id, t('automatch.modified'));
    } catch {
      setUndoError(true);
    } finally {
      setUndoBusy(false);
      setUndoArmed(false);
    }
  };

  const lines = useMemo(() => (result?.details ?? []).filter((line) => passesFilter(line, filter)), [result, filter]);
  const undoCount = activeMatches(result).length;
  const disabled = running;
  const grade = thresholdGrade(threshold);

  return (
    <div className="epg-automatch-tab">
      <Card title={t('automatch.scopeTitle')} description={t('automatch.scopeDescription')}>
        <label className="epg-editor-field">
          <span>{t('automatch.source')}</span>
          <select
            value={sourceId ?? ''}
            disabled={disabled || (channelScope === 'all' && guideScope === 'all')}
            onChange={(event) => setSourceId(event.target.value || null)}
          >
            {sources.map((source) => <option key={source.id} value={source.id}>{source.name}</option>)}
          </select>
        </label>
        <div className="epg-automatch-row">
          <span>{t('automatch.channelsToMatch')}</span>
          <fieldset disabled={disabled}>
            <SegmentSwitch
              value={channelScope}
              onChange={setChannelScope}
              options={[{ value: 'source', label: t('automatch.thisSource') }, { value: 'all', label: t('automatch.allSources') }]}
            />
          </fieldset>
        </div>
        <div className="epg-automatch-row">
          <span>{t('automatch.guidesToSearch')}</span>
          <fieldset disabled={disabled}>
            <SegmentSwitch
              value={guideScope}
              onChange={setGuideScope}
              options={[{ value: 'source', label: t('automatch.thisSourceEpg') }, { value: 'all', label: t('automatch.allEpg') }]}
            />
          </fieldset>
        </div>
        {channelScope === 'source' && categories.length > 0 && (
          <fieldset className="epg-automatch-categories" disabled={disabled}>
            <legend>{t('automatch.categories')}</legend>
            <label className="epg-automatch-check">
              <input type="checkbox" checked={allCategories} onChange={(event) => setAllCategories(event.target.checked)} />
              {t('automatch.allCategories')}
            </label>
            {!allCategories && (
              <div className="epg-automatch-category-grid">
                {categories.map((category) => (
                  <label key={category.category_id} className="epg-automatch-check">
                    <input
                      type="checkbox"
                      checked={chosen.includes(category.category_id)}
                      onChange={(event) => {
                        const { checked } = event.target;
                        setChosen((previous) => (checked
                          ? [...previous, category.category_id]
                          : previous.filter((id) => id !== category.category_id)));
                      }}
                    />
                    {category.category_name}
                  </label>
                ))}
              </div>
            )}
          </fieldset>
        )}
        <label className="epg-automatch-check">
          <input
            type="checkbox"
            disabled={disabled}
            checked={settings.enabledOnly}
            onChange={(event) => useSettingsStore.getState().setEpgAutomatchEnabledOnly(event.target.checked)}
          />
          {t('automatch.enabledOnly')}
        </label>
        <small className="epg-automatch-hint">{t('automatch.enabledOnlyHint')}</small>
      </Card>

      <Card title={t('automatch.precisionTitle')} description={t('automatch.precisionDescription')}>
        <div className="epg-automatch-row">
          <span>{t('automatch.matchAgainst')}</span>
          <fieldset disabled={disabled}>
            <SegmentSwitch
              value={matchSet}
              onChange={setMatchSet}
              options={[{ value: 'm3u', label: t('automatch.m3uNames') }, { value: 'epg', label: t('automatch.epgNames') }]}
            />
          </fieldset>
        </div>
        <label className="epg-editor-field">
          <span>
            {t('automatch.threshold')}
            {' '}
            <span className={`epg-automatch-threshold ${grade}`}>{`${threshold}% (${t(`automatch.${grade}`)})`}</span>
          </span>
          <input
            type="range"
            min={10}
            max={100}
            step={5}
            value={threshold}
            disabled={disabled}
            onChange={(event) => setThreshold(Number(event.target.value))}
          />
          <small>{t('automatch.thresholdHint')}</small>
        </label>
        <label className="epg-automatch-check">
          <input
            type="checkbox"
            disabled={disabled}
            checked={settings.clean}
            onChange={(event) => useSettingsStore.getState().setEpgAutomatchCleanNames(event.target.checked)}
          />
          {t('automatch.clean')}
        </label>
        <small className="epg-automatch-hint">{t('automatch.cleanHint')}</small>
        {settings.clean && (
          <label className="epg-editor-field">
            <span>{t('automatch.stripWords')}</span>
            <input
              type="text"
              value={stripText}
              disabled={disabled}
              placeholder={t('automatch.stripPlaceholder')}
              onChange={(event) => {
                setStripText(event.target.value);
                useSettingsStore.getState().setEpgAutomatchStripTags(parseStripTags(event.target.value));
              }}
            />
            <small>{t('automatch.stripHint')}</small>
          </label>
        )}
      </Card>

      <Card title={t('automatch.runTitle')} description={t('automatch.runDescription')}>
        <button type="button" className="primary epg-automatch-run" disabled={!canRun} onClick={run}>
          {running ? t('automatch.running', { matched: progress.done, total: progress.total }) : t('automatch.run')}
        </button>
        {running && (
          <div className="epg-automatch-progress">
            <div className="epg-automatch-bar">
              <div style={{ width: `${progress.total ? (100 * progress.done) / progress.total : 0}%` }} />
            </div>
            <span>{t('automatch.progress', { matched: progress.done, total: progress.total })}</span>
          </div>
        )}
        {result && (
          <div className="epg-automatch-results">
            <div className="epg-automatch-figures">
              {['matched', 'ambiguous', 'skipped', 'errors'].map((name) => (
                <div key={name} className={`epg-automatch-figure${name === 'errors' && result.errors > 0 ? ' bad' : ''}`}>
                  <strong>{result[name]}</strong>
                  <span>{t(`automatch.figures.${name}`)}</span>
                </div>
              ))}
            </div>
            <div className="epg-automatch-filter">
              <span>{t('automatch.filter')}</span>
              {FILTERS.map((name) => (
                <button key={name} type="button" className={`epg-editor-pill${filter === name ? ' active' : ''}`} onClick={() => setFilter(name)}>
                  {t(`automatch.filters.${name}`)}
                </button>
              ))}
              <span className="epg-editor-spacer" />
              {undoCount > 0 && (undoArmed ? (
                <>
                  <button type="button" disabled={undoBusy || unmatching !== null} onClick={() => setUndoArmed(false)}>{t('automatch.cancel')}</button>
                  <button type="button" className="primary" disabled={undoBusy || unmatching !== null} onClick={undoAll}>
                    {t('automatch.undoAllConfirm', { count: undoCount })}
                  </button>
                </>
              ) : (
                <button type="button" title={t('automatch.undoAllTitle')} disabled={undoBusy || unmatching !== null} onClick={() => setUndoArmed(true)}>
                  {t('automatch.undoAll')}
                </button>
              ))}
            </div>
            {undoError && <div className="epg-automatch-error">{t('automatch.undoAllFailed')}</div>}
            <div className="epg-automatch-lines" ref={listRef}>
              <VirtualList
                items={lines}
                scrollRef={listRef}
                estimateItemHeight={26}
                overscan={10}
                getKey={(line, i) => `${i}|${line.text}`}
                renderItem={(line) => (
                  <div className={`epg-automatch-line ${line.type ?? ''}`}>
                    <span className="epg-automatch-mark" aria-hidden="true">{MARKS[line.type] ?? ''}</span>
                    <span className="epg-automatch-text">{String(line.text).replace(/^[✓⚠✗]\s*/, '')}</span>
                    {line.match && !line.match.unmatched && (
                      <button
                        type="button"
                        title={t('automatch.unmatchTitle')}
                        disabled={unmatching !== null || undoBusy}
                        onClick={() => unmatch(line.match)}
                      >
                        {unmatching === line.match.streamId ? '…' : t('automatch.unmatch')}
                      </button>
                    )}
                    {line.match?.unmatched && <span className="epg-automatch-tag">{t('automatch.unmatchedTag')}</span>}
                    {line.match && notices[line.match.streamId] && (
                      <span className="epg-automatch-notice">{notices[line.match.streamId]}</span>
                    )}
                  </div>
                )}
              />
            </div>
          </div>
        )}
        {worklist.length > 0 && (
          <Worklist
            rows={worklist}
            sourceNames={sourceNames}
            onChoose={async (row, choice) => {
              await onApplyChoice(row, choice);
              setWorklist((previous) => previous.filter((entry) => entry.streamId !== row.streamId));
            }}
            onDismiss={(streamId) => setWorklist((previous) => previous.filter((entry) => entry.streamId !== streamId))}
            onDismissAll={() => setWorklist([])}
          />
        )}
      </Card>
    </div>
  );
}
