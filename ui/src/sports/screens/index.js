// The sports screens: the hub the app root places, and the game card and
// details other sports screens draw.
export { SportsHub } from './hub/index.js';
export {
  GameCard, LinkedChannelPlayButton, TeamLogo, TeamNameLines, GlobeIcon, SportsIcon, VolumeIcon, GameCardSkeleton,
  GameCardSkeletons, SportsErrorBoundary, nameHueColour, nameInitials,
} from './cards/index.js';
export { GameDetailModal } from './detail/index.js';
export { LiveScoresTab, UpcomingGamesTab, updatedAgoText } from './tabs/index.js';
