#ifndef WT_DBO_DBO_H
#define WT_DBO_DBO_H

// The whole mapping layer: include this header (the class headers include it too).

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/Field.h>
#include <Wt/Dbo/Query.h>
#include <Wt/Dbo/Session.h>
#include <Wt/Dbo/SqlConnection.h>
#include <Wt/Dbo/SqlConnectionPool.h>
#include <Wt/Dbo/SqlStatement.h>
#include <Wt/Dbo/SqlTraits.h>
#include <Wt/Dbo/Transaction.h>
#include <Wt/Dbo/collection.h>
#include <Wt/Dbo/ptr.h>

// The template definitions, in this order: each uses names declared by those before it.
// clang-format off
#include <Wt/Dbo/detail/Actions.h>
#include <Wt/Dbo/detail/PtrImpl.h>
#include <Wt/Dbo/detail/MetaDboImpl.h>
#include <Wt/Dbo/detail/ActionsImpl.h>
#include <Wt/Dbo/detail/SessionImpl.h>
#include <Wt/Dbo/detail/QueryImpl.h>
#include <Wt/Dbo/detail/CollectionImpl.h>
// clang-format on

#endif
