export { decodeDescription, toEpochMs } from './descriptions.js';
export { findCurrentProgram, findNextProgram, getCurrentProgram, getNextProgram } from './programs.js';
export { useMinuteTick } from '../kit/useMinuteTick.js';
export { useCurrentProgram, useNextProgram, useProgramsInWindow, useAllPrograms } from './programHooks.js';
export {
  addToRecentChannels, getRecentChannels, clearRecentChannels, onRecentChannelsUpdate,
} from './recentChannels.js';
export { DataVersionProvider, useDataVersion } from './dataVersion.jsx';
export { useEnabledSourceIds, useSourceNames, useSourcesMeta, useChannelCount, useLibraryChannelCount } from './sources.js';
export { useCategories, useCategoriesBySource, useCategoryNames } from './categories.js';
export { useChannels, useSelectedCategory } from './channelHooks.js';
export { loadChannels, sortChannels } from './channels.js';
export { parseCategoryIdList, stripFilterWords, applyFilterWords, applyCategoryFilterWords } from './filterWords.js';
export {
  matchesSearch, nameForms, searchWords, formsMatch, normalizeSearchText, transliterateCyrillic, transliterateLatin, searchTermVariants, buildLikeCondition,
  buildEscapedLikeCondition,
} from './search.js';
export { resolveSearchScope } from './searchScope.js';
export { searchChannels, searchPrograms } from './librarySearch.js';
export { useChannelSearch, useProgramSearch } from './searchHooks.js';
export {
  cleanChannelName, cleanKey, extractCountryTags, epgNameSimilarity, buildCandidateIndex, automatchEpgChannel,
  bestScoredCandidate, parseStripTags, matchNameOf,
} from './matching.js';
export { createEpgStore, epgStore } from './epgStore.js';
export { snapshotOverride } from './overrideStore.js';
export { releaseFeedPinsOfFeed } from './feedPins.js';
export { loadChannelListRows } from './editor/ChannelListTab.jsx';
export { epgCacheConnection } from './cacheFiles.js';
export { useToastStore } from '../uiState/toasts.js';
export { readSources } from './sources.js';
export { clearFeedPins, notifyPinsReleased } from './feedPins.js';
export { default as CategoryLogoEditor } from './logoEditor/CategoryLogoEditor.jsx';
export { default as EpgEditorModal } from './editor/EpgEditorModal.jsx';
export {
  countMissingEpgChannels, loadMissingEpgChannels, missingEpgStatements, runAutomatch,
} from './editor/automatch.js';
