// The astrology roadmap shown on "Learn Astrology" and handed to the chat as
// the view's data, so that the user learns by asking the AI about it. The
// title names the running version's release line.
import { WEB_PACKAGE_VERSION } from '$lib/platform/app';

/** "0.9.1" as the release line "0.9.x"; a version of another form stands as it is. */
export function releaseLine(version: string): string {
  const m = /^(\d+)\.(\d+)(?:\.|$)/.exec(version);
  return m ? `${m[1]}.${m[2]}.x` : version;
}

/** The roadmap for the running version `version`. */
export function learnAstrologyContent(version: string): string {
  const paragraphs = [
    `Astrology Learning Roadmap — current as of v${releaseLine(version)}`,

    `LEVEL 1 — FOUNDATIONS`,

    `The Birth Chart (Natal Chart): A birth chart is a map of the sky at the moment and place of birth, drawn as a circle of twelve signs and twelve houses with the planets placed where they stood. It is the starting point of all personal astrology. The exact birth time matters most: the Ascendant moves through a whole sign in about two hours and the houses turn with it, so a time that is off by minutes can move planets into other houses. Without a time, the planets' signs and most aspects are still known, but the houses and angles are not.`,

    `The 12 Zodiac Signs: Aries (Fire, Cardinal, ruled by Mars): initiative, courage, impulse. Taurus (Earth, Fixed, Venus): stability, sensuality, persistence. Gemini (Air, Mutable, Mercury): curiosity, communication, versatility. Cancer (Water, Cardinal, the Moon): nurture, protection, feeling. Leo (Fire, Fixed, the Sun): creativity, pride, generosity. Virgo (Earth, Mutable, Mercury): analysis, service, precision. Libra (Air, Cardinal, Venus): balance, partnership, diplomacy. Scorpio (Water, Fixed, Pluto, traditionally Mars): intensity, transformation, depth. Sagittarius (Fire, Mutable, Jupiter): adventure, philosophy, optimism. Capricorn (Earth, Cardinal, Saturn): ambition, discipline, responsibility. Aquarius (Air, Fixed, Uranus, traditionally Saturn): independence, innovation, community. Pisces (Water, Mutable, Neptune, traditionally Jupiter): imagination, compassion, surrender. The four elements describe temperament: Fire is enthusiasm and action, Earth is practicality and the senses, Air is thought and exchange, Water is emotion and intuition. The three modalities describe how energy moves: Cardinal signs begin things, Fixed signs sustain them, and Mutable signs adapt and change them.`,

    `The 10 Planets: Astrology counts the Sun and the Moon among its ten planets. The Sun (one year around the zodiac): identity, vitality, purpose. The Moon (about 27 days): emotions, needs, habits. Mercury (about a year, never far from the Sun): thinking, speech, travel. Venus (about a year, also close to the Sun): love, beauty, values. Mars (about two years): drive, desire, conflict. Jupiter (about 12 years): growth, faith, opportunity. Saturn (about 29 years): structure, limits, maturity. Uranus (about 84 years): change, freedom, surprise. Neptune (about 165 years): dreams, spirituality, dissolution. Pluto (about 248 years): power, depth, rebirth. The inner or personal planets, from the Sun to Mars, move quickly and describe the individual's character and daily life; Jupiter and Saturn are the social planets; the outer planets, Uranus, Neptune and Pluto, stay in a sign for years and describe generations and long processes of change.`,

    `The 12 Houses: The houses divide the sky into twelve areas of life. 1st house (angular, natural sign Aries): self, body, first impressions. 2nd (succedent, Taurus): money, possessions, self-worth. 3rd (cadent, Gemini): communication, siblings, short journeys, early learning. 4th (angular, Cancer): home, family, roots. 5th (succedent, Leo): creativity, romance, children, play. 6th (cadent, Virgo): work, health, daily routines. 7th (angular, Libra): partnership, marriage, open rivals. 8th (succedent, Scorpio): shared resources, intimacy, crisis and renewal. 9th (cadent, Sagittarius): higher learning, long journeys, belief. 10th (angular, Capricorn): career, reputation, public standing. 11th (succedent, Aquarius): friends, groups, hopes. 12th (cadent, Pisces): solitude, the unconscious, hidden matters. Angular houses (1, 4, 7, 10) are the strongest and most visible; succedent houses (2, 5, 8, 11) stabilise and build resources; cadent houses (3, 6, 9, 12) adapt, learn and prepare.`,

    `LEVEL 2 — CHART INTERPRETATION`,

    `Planets in Signs: A planet's sign shows how it expresses itself: the planet is the "what", the sign the "how". For example, Mars in Aries acts quickly and directly, while Mars in Libra pursues its goals through negotiation and fairness. Some signs suit a planet well (its rulership or exaltation) and others make it work harder (its detriment or fall).`,

    `Planets in Houses: A planet's house shows where in life its energy shows up: the planet is the "what", the house the "where". For example, Venus in the 10th house often brings charm and recognition in public life and career, while Venus in the 4th puts love and beauty into the home. A house with several planets marks an area that will be busy throughout life; an empty house is not unimportant, and its ruling planet tells its story.`,

    `The Ascendant (Rising Sign): The Ascendant is the sign rising on the eastern horizon at the moment of birth and the cusp of the 1st house. It describes the outward manner, the body and the first impression a person makes, the lens through which the rest of the chart is met. Its ruling planet, the chart ruler, is one of the most important planets in the chart. It needs an accurate birth time.`,

    `The Midheaven (MC): The Midheaven is the highest point of the ecliptic at birth and usually the cusp of the 10th house. It describes vocation, ambition, reputation and the direction a life takes in the world. The point opposite it, the IC, describes roots and private life.`,

    `Aspects: Aspects are angles between planets that show how their energies combine. The orb is how far from exact an aspect may be and still count. Conjunction (0 degrees, orb about 8): a fusion of the two planets, intense and one-sided. Sextile (60 degrees, orb about 4): opportunity and easy cooperation that rewards effort. Square (90 degrees, orb about 7): tension and friction that force action and growth. Trine (120 degrees, orb about 8): harmony and natural talent, sometimes taken for granted. Opposition (180 degrees, orb about 8): polarity and awareness through others, a balance to be found. The closer the aspect, the stronger it is felt. The engine also reports minor aspects, such as the quincunx or inconjunct (150 degrees), the semisextile (30), the semisquare (45), the sesquiquadrate (135) and the quintile (72); they are subtler and allowed only small orbs.`,

    `Aspect Patterns: Several aspects can join into a pattern that dominates the chart. A T-square (two planets in opposition, both square a third) is a driving tension focused on the third planet. A grand trine (three planets in trine around the circle, usually in one element) is a flowing gift that can make for complacency. A grand cross (four planets in two oppositions, all square each other) is great tension that brings great strength. A yod (two planets in sextile, both quincunx a third) points to a special task or adjustment centred on the third planet.`,

    `LEVEL 3 — PREDICTIVE TECHNIQUES`,

    `Transits: Transits are the current positions of the planets compared with the birth chart. When a moving planet aspects a natal planet or angle, the themes of both are stirred. Transits are the main predictive tool of modern astrology, and they show both timing and themes.`,

    `Transit Interpretation: Outer planets (Jupiter, Saturn, Uranus, Neptune, Pluto) move slowly, so their transits last weeks or months and mark chapters of life; inner planets (Sun, Moon, Mercury, Venus, Mars) pass quickly and set the tone of days. A transit is strongest within 1 degree of exact; it builds while applying and fades while separating. Read a transit by combining the nature of the moving planet, the natal planet it touches, the aspect between them and the house it falls in.`,

    `Void-of-Course Moon: The Moon is void of course from its last major aspect in a sign until it enters the next sign. Such periods can last minutes or more than a day. Tradition advises against starting important things then, because what is begun tends to come to nothing or turn out differently; they suit routine work, rest and reflection.`,

    `Mercury Retrograde: Three or four times a year, Mercury appears to move backward through the zodiac for about three weeks. Communication, travel, contracts and technology are said to go astray more easily, while reviewing, revising and reconnecting go well. The shadow periods, about two weeks before and after, cover the same stretch of the zodiac and carry a milder version of the theme.`,

    `Lunar Phases: The Moon passes through eight phases in a cycle of about 29.5 days: new Moon (beginnings, intentions), waxing crescent (first steps), first quarter (decisions, obstacles), waxing gibbous (refinement), full Moon (culmination, revelation), waning gibbous (sharing what was learned), last quarter (release, reassessment) and balsamic (rest before the next beginning). Planning by the phases means starting at the new Moon and finishing around the full Moon.`,

    `Eclipse Seasons: Eclipses come in seasons about every six months, when new and full Moons fall near the lunar nodes. Solar eclipses open new chapters and lunar eclipses bring endings and revelations. The themes of an eclipse unfold over about 6 months, especially where it falls close to a planet or angle of the birth chart.`,

    `LEVEL 4 — SPECIALIZED TOPICS`,

    `Synastry: Synastry compares two birth charts by the aspects between one person's planets and the other's, and by where one person's planets fall in the other's houses. Sun, Moon, Venus and Mars contacts describe attraction and ease; Saturn contacts describe commitment and weight; hard aspects describe friction that can also bind.`,

    `Mundane Astrology: Mundane astrology reads the sky for the world rather than for a person: nations, markets, organisations and events. It uses the charts of founding moments (a country's independence, a company's incorporation, a network's first block) and the cycles of the slow planets to describe collective trends.`,

    `Electional Astrology: Electional astrology chooses the moment to begin something (a wedding, a launch, a journey, a signature) so that its chart is as favourable as possible: a well-placed Moon that is not void of course, Mercury direct for contracts and travel, benefic planets strong and malefic planets quiet.`,

    `House Systems: There are many ways to divide the chart into houses. Placidus, the most widely used in modern Western astrology, divides by time and gives houses of unequal size. Whole Sign makes each sign one house, starting with the rising sign; it is the oldest system and has come back into use. Equal makes twelve houses of 30 degrees each from the Ascendant. Nimbrel's charts use Placidus houses; within the polar circles, where Placidus houses cannot be drawn, they use Porphyry houses, which divide each quarter between the angles into three equal parts, and the reports say so.`,

    `NIMBREL FEATURE MAPPING: The natal concepts of levels 1 and 2 (signs, planets, houses, angles, aspects and patterns) are the data of the Personality view. The transits of level 3 are the heart of the Daily, Weekly and Quarterly Planners. Synastry from level 4 is the Relationship view. The void-of-course Moon has its own Moon VOC Planner, and Mercury retrograde its Mercury Retro Planner. Mundane astrology is applied in the Bitcoin News and World News views. Travel timing and electional astrology come together in the Travel Planner. Ask the chat about any concept here, then open the matching view to see it in a real chart.`,
  ];
  return paragraphs.join('\n\n');
}

/** The roadmap of this build's own version. */
export const LEARN_ASTROLOGY_CONTENT = learnAstrologyContent(WEB_PACKAGE_VERSION);
