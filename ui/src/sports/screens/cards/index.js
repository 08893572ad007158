// The game card and its parts, shared by every list of games.
export { GameCard } from './GameCard.jsx';
export { LinkedChannelPlayButton } from './LinkedChannelPlayButton.jsx';
export { TeamLogo, TeamNameLines, GlobeIcon, SportsIcon, VolumeIcon } from './TeamLogo.jsx';
export { GameCardSkeleton, GameCardSkeletons } from './GameCardSkeleton.jsx';
export { SportsErrorBoundary } from './SportsErrorBoundary.jsx';
export { nameHueColour, nameInitials, teamColour, cardStatusText, winningSide, eventShape, parClass } from './display.js';
