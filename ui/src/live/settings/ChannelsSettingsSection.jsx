import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Choice, Toggle } from '../../kit/controls.jsx';
import { useSettingsStore } from '../../settings/store.js';
import DefaultCategoryPicker from './DefaultCategoryPicker.jsx';
import { defaultCategoryLabel } from './defaultCategory.js';
import { useDefaultCategoryData } from './useDefaultCategoryData.js';

const CHANNEL_SORTS = [['provider', 'sortProvider'], ['alphabetical', 'sortAlphabetical'], ['number', 'sortNumber']];
const CATEGORY_SORTS = [['default', 'categoryDefault', 'categoryDefaultHint'], ['alphabetical', 'sortAlphabetical', 'categoryAlphabeticalHint']];
const HOTKEYS = [['Control', 'hotkeyControl'], ['Alt', 'hotkeyAlt'], ['Shift', 'hotkeyShift'], ['Meta', 'hotkeyMeta'], ['None', 'hotkeyNone']];
const MAX_RESULTS = [50, 100, 200, 500, 1000, 2000, 5000];

function ProbeSection({ onOpenChannelProbe }) {
  const { t } = useTranslation('settings');
  const open = onOpenChannelProbe ?? (typeof window.openChannelProbe === 'function' ? () => window.openChannelProbe() : null);
  if (!open) return null;
  return (
    <section className="theme-card">
      <h4>{t('livetv.channels.probeTitle')}</h4>
      <p className="theme-hint">{t('livetv.channels.probeHint')}</p>
      <button type="button" className="btn-primary" onClick={() => open()}>{t('livetv.channels.probeLaunch')}</button>
    </section>
  );
}

function DefaultCategorySection() {
  const { t } = useTranslation('settings');
  const current = useSettingsStore((s) => s.defaultCategory);
  const { grouped, customGroups, sourceNames } = useDefaultCategoryData();
  const [picking, setPicking] = useState(false);
  return (
    <section className="theme-card">
      <h4>{t('livetv.channels.defaultTitle')}</h4>
      <p className="theme-hint">{t('livetv.channels.defaultHint')}</p>
      <button type="button" className="btn-secondary default-category-button" aria-haspopup="dialog" onClick={() => setPicking(true)}>
        <span>{defaultCategoryLabel(current, grouped, customGroups)}</span>
        <span aria-hidden="true">▾</span>
      </button>
      <p className="theme-hint">{t('livetv.channels.defaultButtonHint')}</p>
      <DefaultCategoryPicker
        isOpen={picking}
        current={current}
        grouped={grouped}
        customGroups={customGroups}
        sourceNames={sourceNames}
        onClose={() => setPicking(false)}
        onSelect={(value) => useSettingsStore.getState().setDefaultCategory(value)}
      />
    </section>
  );
}

function SortSections(props) {
  const { t } = useTranslation('settings');
  const channelSort = props.channelSortOrder ?? 'provider';
  const categorySort = props.categorySortOrder ?? 'default';
  const channelHint = (CHANNEL_SORTS.find(([value]) => value === channelSort) ?? CHANNEL_SORTS[0])[1];
  const categoryHint = (CATEGORY_SORTS.find(([value]) => value === categorySort) ?? CATEGORY_SORTS[0])[2];
  return (
    <>
      <section className="theme-card">
        <h4>{t('livetv.channels.channelDisplay')}</h4>
        <p className="theme-hint">{t('livetv.channels.channelDisplayHint')}</p>
        <Choice
          id="livetv-channel-sort"
          label={t('livetv.channels.sortOrder')}
          value={channelSort}
          options={CHANNEL_SORTS.map(([value, key]) => [value, t(`livetv.channels.${key}`)])}
          onChange={(value) => props.onChannelSortOrderChange?.(value)}
        />
        <p className="theme-hint">{t(`livetv.channels.${channelHint}Hint`)}</p>
      </section>
      <section className="theme-card">
        <h4>{t('livetv.channels.categoryDisplay')}</h4>
        <p className="theme-hint">{t('livetv.channels.categoryDisplayHint')}</p>
        <Choice
          id="livetv-category-sort"
          label={t('livetv.channels.sortOrder')}
          value={categorySort}
          options={CATEGORY_SORTS.map(([value, key]) => [value, t(`livetv.channels.${key}`)])}
          onChange={(value) => props.onCategorySortOrderChange?.(value)}
        />
        <p className="theme-hint">{t(`livetv.channels.${categoryHint}`)}</p>
        <Choice
          id="livetv-drag-hotkey"
          label={t('livetv.channels.dragHotkey')}
          value={props.sidebarDragHotkey ?? 'Control'}
          options={HOTKEYS.map(([value, key]) => [value, t(`livetv.channels.${key}`)])}
          onChange={(value) => props.onSidebarDragHotkeyChange?.(value)}
        />
        <p className="theme-hint">{t('livetv.channels.dragHotkeyHint')}</p>
        <Toggle
          id="livetv-include-all-channels"
          label={t('livetv.channels.includeAll')}
          hint={t('livetv.channels.includeAllHint')}
          checked={props.includeAllChannelsToPlaylist}
          onChange={(value) => props.onIncludeAllChannelsToPlaylistChange?.(value)}
        />
      </section>
    </>
  );
}

function SearchSection(props) {
  const { t } = useTranslation('settings');
  const max = Number(props.maxSearchResults ?? 1000);
  // A value the list does not hold (a hand-edited file) is still shown as it is.
  const maxChoices = MAX_RESULTS.includes(max) ? MAX_RESULTS : [...MAX_RESULTS, max].sort((a, b) => a - b);
  return (
    <section className="theme-card">
      <h4>{t('livetv.channels.searchTitle')}</h4>
      <p className="theme-hint">{t('livetv.channels.searchHint')}</p>
      <Toggle
        id="livetv-search-source"
        label={t('livetv.channels.includeSource')}
        hint={t('livetv.channels.includeSourceHint')}
        checked={props.includeSourceInSearch}
        onChange={(value) => props.onIncludeSourceInSearchChange?.(value)}
      />
      <Toggle
        id="livetv-search-source-vod"
        label={t('livetv.channels.includeSourceVod')}
        hint={t('livetv.channels.includeSourceVodHint')}
        checked={props.includeSourceInVodSearch}
        onChange={(value) => props.onIncludeSourceInVodSearchChange?.(value)}
      />
      <Choice
        id="livetv-max-results"
        label={t('livetv.channels.maxResults')}
        value={String(max)}
        options={maxChoices.map((value) => [String(value), value === 1000 ? t('livetv.channels.maxResultsDefault') : String(value)])}
        onChange={(value) => props.onMaxSearchResultsChange?.(Number(value))}
      />
      <p className="theme-hint">{t('livetv.channels.maxResultsHint')}</p>
      <Choice
        id="livetv-results-order"
        label={t('livetv.channels.resultsOrder')}
        value={props.searchResultsOrder ?? 'default'}
        options={[['default', t('livetv.channels.resultsOrderDefault')], ['alphabetical', t('livetv.channels.resultsOrderAlphabetical')]]}
        onChange={(value) => props.onSearchResultsOrderChange?.(value)}
      />
      <p className="theme-hint">{t('livetv.channels.resultsOrderHint')}</p>
    </section>
  );
}

/**
 * The channel settings of LiveTV: `showMode` "sort-order" (probe, default
 * category, channel and category order), "search", or "all" for both.
 */
export default function ChannelsSettingsSection({ showMode = 'all', onOpenChannelProbe, ...props }) {
  const sorting = showMode === 'all' || showMode === 'sort-order';
  const searching = showMode === 'all' || showMode === 'search';
  return (
    <div className="livetv-channels-settings">
      {sorting && (
        <>
          <ProbeSection onOpenChannelProbe={onOpenChannelProbe} />
          <DefaultCategorySection />
          <SortSections {...props} />
        </>
      )}
      {searching && <SearchSection {...props} />}
    </div>
  );
}
