// The recipes of the target-hand builders: the steps a recipe is made of and the book of every
// style's recipe, read by the builders' interpreter.
#pragma once
#include <array>
#include <vector>

#include "platform/types.h"

namespace quenor {

// What a recipe step does.
enum TRecipeOp : u8 {
  kRecipePair, kRecipePung, kRecipeChow,    // arg: category, -1 the recipe's suit
  kRecipeDragonPung,
  kRecipeFixedPair, kRecipeFixedPung,       // arg: kind
  kRecipeSetReach, kRecipeSetNaki,          // arg: 0 or 1
  kRecipeReachHalf, kRecipeNakiHalf, kRecipeNakiThird,
  kRecipeNakiThirdIfNoReach, kRecipeNakiHalfIfNoReach, kRecipeNakiIsNotReach,
  kRecipePickSuit,                          // the recipe's suit = 2 + a random value below 3
  kRecipeShape,                             // arg: TRecipeShape
  kRecipeCall,                              // arg: recipe id
  kRecipeChoice,                            // a random value below alts.size() picks the recipe run
};

// The fixed shapes the interpreter places (their parameters drawn until the pool fits).
enum TRecipeShape : int {
  kShapeThreeColour, kShapeOpenThreeColour, kShapeStraight, kShapePureDouble,
  kShapeSevenPairs, kShapeOrphans, kShapeTerminalChows, kShapeTwoSuits19, kShapeTwoSuits30,
  kShapeLittleDragonsSuit, kShapeLittleDragons, kShapeSets29, kShapeSevenPair, kShapeSevenPung,
  kShapeSetPair63, kShapeSetPung63, kShapePair67, kShapePung67, kShapeWindPair93, kShapeWindPung93,
  kShapeBigDragons, kShapeStyle97, kShapeStyle102, kShapeTail104, kShapeStyle89,
};

// One step of a recipe: a draw, a fixed shape, a flag, a call of another recipe or a choice.
struct TRecipeStep {
  TRecipeOp op;
  int arg;
  std::vector<int> alts;
};
using TRecipeSteps = std::vector<TRecipeStep>;

// Every recipe, the style table (recipe id by style, -1 none) and the shared recipes by name.
struct TRecipeBook {
  std::vector<TRecipeSteps> recipes;
  std::array<int, 107> style{};
  int reach, simples, full_flush, half_flush, orphans, closed_chows, pure_double, seven_pairs, open_three,
      all_pungs, dragon, three_colour, pure_straight, style5, little_suit, little, triple, default_mix, set_a, set_b,
      fallback97;
};

// The book, built on first use.
const TRecipeBook& StyleRecipes();

}  // namespace quenor
