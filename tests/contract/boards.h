// The boards that the contract runs on: the tests' fake, and the file system of the host that
// the suite is built for, on real files.
#pragma once

#include "contract.h"

namespace touchlog::contract {

std::unique_ptr<Board> makeFakeBoard();

/// A scratch folder of the host's, made the current folder while the board lives, and the
/// host's own file system.
std::unique_ptr<Board> makeHostBoard();

/// The host's name, as the board's report gives it.
extern const std::string_view HOST_BOARD_NAME;

}  // namespace touchlog::contract
