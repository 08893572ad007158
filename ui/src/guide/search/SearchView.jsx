import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import {
  useCategoryNames, useChannelSearch, useProgramSearch, useProgramsInWindow,
  useSourceNames,
} from '../../epg/index.js';
import VirtualList from '../../kit/VirtualList.jsx';
import GuideGrid, { useClock } from '../GuideGrid.jsx';
import { guideRowHeight } from '../layout.js';
import SearchResultRow from './SearchResultRow.jsx';
import { useChannelContextMenu } from '../menus/index.js';
import { readChannelsByIds, withSourcePlace } from './libraryReads.js';
import { availableTabs, resultCount, shownTab, splitProgramResults } from './searchResults.js';
import './search.css';

const SCROLL_TOP_AFTER_PX = 400;
const RESULT_ROW_HEIGHT = 80;
const EMPTY_MAP = new Map();
const nonEmpty = (list) => (Array.isArray(list) && list.length > 0 ? list : undefined);

/** The scope of a search: the advanced search's choice when one is in force, else everything. */
export function searchScopeOf(advancedSearch) {
  const choice = advancedSearch?.choice ?? {};
  const scope = ['both', 'channels', 'epg'].includes(choice.advancedSearchScope) ? choice.advancedSearchScope : 'both';
  return { scope, sourceIds: nonEmpty(choice.advancedSearchSourceIds), categoryIds: nonEmpty(choice.advancedSearchCategoryIds) };
}

/** Shows a "to top" button while any list inside the container is scrolled far; read once per frame. */
function useScrollToTop(containerRef, resetKey) {
  const [target, setTarget] = useState(null);
  useEffect(() => setTarget(null), [resetKey]);
  useEffect(() => {
    const container = containerRef.current;
    if (!container) return undefined;
    let frame = null;
    let last = null;
    const onScroll = (event) => {
      last = event.target;
      if (frame !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        setTarget(last instanceof Element && last.scrollTop > SCROLL_TOP_AFTER_PX ? last : null);
      });
    };
    container.addEventListener('scroll', onScroll, true);
    return () => {
      container.removeEventListener('scroll', onScroll, true);
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [containerRef]);
  return target ? () => target.scrollTo({ top: 0, behavior: 'smooth' }) : null;
}

/** The channels of the programme matches, read again when the matches or the source option change. */
function useProgramChannels(programs, includeSource) {
  const sourceNames = useSourceNames();
  const categoryNames = useCategoryNames();
  const ids = useMemo(() => [...new Set(programs.map((program) => String(program.stream_id)))], [programs]);
  const [state, setState] = useState({ map: EMPTY_MAP, loading: false });
  useEffect(() => {
    if (ids.length === 0) {
      setState({ map: EMPTY_MAP, loading: false });
      return undefined;
    }
    let current = true;
    setState((previous) => ({ ...previous, loading: true }));
    readChannelsByIds(ids).then((found) => {
      if (!current) return;
      const map = includeSource
        ? new Map([...found].map(([id, channel]) => [id, withSourcePlace(channel, sourceNames, categoryNames)]))
        : found;
      setState({ map, loading: false });
    }).catch(() => {
      if (current) setState((previous) => ({ ...previous, loading: false }));
    });
    return () => { current = false; };
  }, [ids, includeSource, sourceNames, categoryNames]);
  return state;
}

function Empty({ title }) {
  const { t } = useTranslation('epg');
  return (
    <div className="guide-empty-state">
      <div className="guide-empty-title">{t(`searchViews.${title}`)}</div>
      <div className="guide-empty-hint">{t('searchViews.tryDifferent')}</div>
    </div>
  );
}

/** The guide's search results: matching channels on the grid, matching programmes live now and later. */
export default function SearchView({
  query, advancedSearch, time, gridWidth, clockFormat, showDate, playingId, recordings, isChannelRecording,
  onChannelClick, onCatchup, onProgramContextMenu, onColumnResized, onHourSteps, channelMenuOptions,
}) {
  const { t } = useTranslation('epg');
  const settings = useSettingsStore();
  const limit = Number(settings.maxSearchResults) > 0 ? Number(settings.maxSearchResults) : 1000;
  const includeSource = Boolean(settings.includeSourceInSearch);
  const order = settings.searchResultsOrder === 'alphabetical' ? 'alphabetical' : 'default';
  const { scope, sourceIds, categoryIds } = searchScopeOf(advancedSearch);
  const tabs = availableTabs(scope);
  const [chosenTab, setTab] = useState('channels');
  const tab = shownTab(chosenTab, tabs);

  const channels = useChannelSearch(scope === 'epg' ? '' : query, limit, includeSource, order, sourceIds, categoryIds);
  const programs = useProgramSearch(scope === 'channels' ? '' : query, limit, order, sourceIds, categoryIds);
  const channelIds = useMemo(() => channels.map((channel) => channel.stream_id), [channels]);
  const channelPrograms = useProgramsInWindow(channelIds, time.loadStart, time.loadEnd);
  const programChannels = useProgramChannels(programs, includeSource);
  const now = useClock(undefined, [programs]);
  const { live, upcoming } = useMemo(
    () => splitProgramResults(programs, programChannels.map, now, order),
    [programs, programChannels.map, now, order],
  );
  const count = resultCount(scope, channels, programs, now);
  const counts = { channels: channels.length, live: live.length, upcoming: upcoming.length };

  const containerRef = useRef(null);
  const shownChannels = useMemo(
    () => [...channels, ...live.map((entry) => entry.channel), ...upcoming.map((entry) => entry.channel)],
    [channels, live, upcoming],
  );
  const channelMenu = useChannelContextMenu(containerRef, shownChannels, channelMenuOptions);
  const toTop = useScrollToTop(containerRef, tab);
  const hourSteps = tab === 'channels' && scope !== 'epg';
  useEffect(() => { onHourSteps?.(hourSteps); }, [hourSteps, onHourSteps]);

  const renderResult = useCallback((entry) => (
    <SearchResultRow
      channel={entry.channel}
      programs={entry.programs}
      now={now}
      clockFormat={clockFormat}
      recordings={recordings}
      channelRecording={isChannelRecording(entry.channel.stream_id)}
      includeSource={includeSource}
      onPlay={onChannelClick}
      onProgramContextMenu={onProgramContextMenu}
    />
  ), [now, clockFormat, recordings, isChannelRecording, includeSource, onChannelClick, onProgramContextMenu]);

  const entries = tab === 'live' ? live : upcoming;
  let content;
  if (tab === 'channels') {
    content = channels.length === 0 ? <Empty title="noResults" /> : (
      <GuideGrid
        channels={channels}
        programs={channelPrograms}
        time={time}
        gridWidth={gridWidth}
        clockFormat={clockFormat}
        showDate={showDate}
        rowHeight={guideRowHeight({
          nameLine: includeSource, bitrate: settings.epgMetadataBadgeBitrate || settings.epgMetadataBadgeAudioBitrate,
        })}
        showNameLine={includeSource}
        playingId={playingId}
        recordings={recordings}
        isChannelRecording={isChannelRecording}
        showFilter={false}
        listKey={`search|${query}`}
        onChannelClick={onChannelClick}
        onPlay={onChannelClick}
        onCatchup={onCatchup}
        onColumnResized={onColumnResized}
      />
    );
  } else {
    content = entries.length === 0 ? <Empty title={tab === 'live' ? 'noLive' : 'noUpcoming'} /> : (
      <div className="search-results-list">
        <VirtualList
          key={`${tab}|${query}`}
          items={entries}
          renderItem={renderResult}
          getKey={(entry) => entry.channel.stream_id}
          estimateItemHeight={RESULT_ROW_HEIGHT}
          overscan={4}
        />
      </div>
    );
  }

  const loading = programChannels.loading;
  const tabLabel = { channels: `📺 ${t('searchViews.tabChannels')}`, live: t('searchViews.tabLive'), upcoming: t('searchViews.tabUpcoming') };
  return (
    <div className="guide-search-view" ref={containerRef}>
      <div className="search-header">
        <span className="search-header-title">{`🔍 ${t('searchViews.searchResults')}`}</span>
        <span className="search-header-query">{`"${query}"`}</span>
        <span className="search-header-count">{t('searchViews.resultCount', { count })}</span>
        {loading && <span className="search-header-loading"><span className="search-spinner" aria-hidden="true" />{t('searchViews.searching')}</span>}
        {tabs.length > 1 && (
          <div className="search-tabs" role="tablist">
            {tabs.map((id) => (
              <button
                key={id}
                type="button"
                role="tab"
                aria-selected={id === tab}
                className={`search-tab${id === tab ? ' active' : ''}`}
                onClick={() => setTab(id)}
              >
                {id === 'live' && <span className="search-live-dot" aria-hidden="true" />}
                {`${tabLabel[id]} (${counts[id]})`}
              </button>
            ))}
          </div>
        )}
      </div>
      <div className="search-content">{content}</div>
      {toTop && (
        <button type="button" className="search-scroll-top" title={t('searchViews.scrollToTop')} onClick={toTop}>↑</button>
      )}
      {channelMenu}
    </div>
  );
}
