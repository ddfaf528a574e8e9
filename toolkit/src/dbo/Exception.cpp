/*
 * Builds the message texts of the Dbo errors. The specific exceptions pass their finished text up
 * to the base constructor, which hands it to std::runtime_error for what() and keeps the code
 * beside it.
 */
#include <Wt/Dbo/Exception.h>

namespace Wt {
namespace Dbo {

Exception::Exception(const std::string& message, const std::string& code)
    : std::runtime_error(message), code_(code)
{
}

ObjectNotFoundException::ObjectNotFoundException(const std::string& table, long long id)
    : Exception("Dbo: no row with id " + std::to_string(id) + " in table \"" + table + "\"")
{
}

NoUniqueResultException::NoUniqueResultException()
    : Exception("Dbo: the query returned more than one result where one was expected")
{
}

// The version reported is the one the session had read, not the row's present one.
StaleObjectException::StaleObjectException(const std::string& table, long long id, int version)
    : Exception("Dbo: row " + std::to_string(id) + " of table \"" + table +
                "\" was changed or deleted by another session since version " +
                std::to_string(version) + " was read; reread it and try again")
{
}

} // namespace Dbo
} // namespace Wt
